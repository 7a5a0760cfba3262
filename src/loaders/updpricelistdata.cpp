/*
 * Builds the server-side steps that merge an update file, already read into a temporary table,
 * into the stored positions of the price list it updates. The constructor adds a stock-clearing
 * column and makes an empty minimum keep the stored value. AddServOps then queues producer steps,
 * optional discount-group and stock-clearing statements, and then the merge. By LoadMode the merge
 * is either article-based steps or a snapshot followed by a REPLACE. Both paths fill the work
 * table price_tmp with merged values (the file's where not NULL, the stored one otherwise) and
 * write them back into price_raw, always for the list id GetListId(true) gives.
 */
#include "loaders/updpricelistdata.h"

#include "columns/selcolclrest.h"
#include "db/sqltext.h"

namespace velmar {

namespace {

// The merge table that both merge paths build; AddServOps drops any earlier one before either path
// creates it again.
const QString kWorkTable = QStringLiteral("price_tmp");

// The merged values of a position: the file's where it has one, the stored one otherwise.
QString CoalesceFragments()
{
    return QStringLiteral(" COALESCE(pft.price_prov, p.price_prov) as price_prov, ") +
           QStringLiteral(" COALESCE(pft.comment, p.comment) as comment, ") +
           QStringLiteral(" COALESCE(pft.phand, p.phand) as phand, ") +
           QStringLiteral(" COALESCE(pft.manager_comment, p.manager_comment) as manager_comment, ") +
           QStringLiteral("\n") + QStringLiteral(" COALESCE(pft.det_exist, p.det_exist) as det_exist, ") +
           QStringLiteral(" COALESCE(pft.min_quantity, p.min_quantity) as min_quantity, ") +
           QStringLiteral(" COALESCE(pft.artikul_from_provider, p.artikul_from_provider) as artikul_from_provider, ") +
           QStringLiteral(" COALESCE(pft.term, p.term) as term, ");
}

}  // namespace

TUpdPricelistData::TUpdPricelistData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData,
                                     int updatedListId)
    : TPricelistData(listRecord, std::move(fileData)), UpdatedListId(updatedListId)
{
    // ClearStockInUse reads this column: a mapped file column, or a constant whose id is "1",
    // turns the stock-clearing step on.
    auto clear = std::make_unique<TSelColClrest>();
    clear->Caption = QStringLiteral("Обновление наличия");
    clear->Mandatory = false;
    clear->SkipRowIfEmpty = true;
    clear->CanBeConstant = true;
    clear->Mappable = false;
    clear->ConstFlagField = QStringLiteral("clrest");
    clear->ConstIdField = QStringLiteral("clrest");
    clear->ConstNameField = QStringLiteral("clrest");
    clear->Role = 10;
    clear->Importance = 2;
    clear->TrimValue = false;
    // Columns takes the column; the pointer kept in ClearStockColumn is dereferenced by
    // ClearStockInUse without a null check, so it is set before any AddServOps.
    ClearStockColumn = Columns.Add(std::move(clear));

    // An empty minimum keeps the stored one, as every other empty value of an update does.
    if (TSelCol* minimum = Columns.FindByTmpName(QStringLiteral("min_quantity"))) {
        minimum->UseDefaultIfEmpty = false;
        minimum->SkipRowIfEmpty = false;
    }
}

// With forUpdate the result is the list the file updates, which every merge statement targets;
// otherwise it is ListId as the base class keeps it.
int TUpdPricelistData::GetListId(bool forUpdate) const
{
    return forUpdate ? UpdatedListId : ListId;
}

QString TUpdPricelistData::GetClassName() const
{
    return QStringLiteral("TUpdPricelistData");
}

// An update keeps no loaded file date of its own.
bool TUpdPricelistData::HasLoadedFileDate() const
{
    return false;
}

// A constant with any id other than "1", or no mapping at all, leaves the stored stock untouched.
bool TUpdPricelistData::ClearStockInUse() const
{
    return !ClearStockColumn->FileColumn.isEmpty() ||
           (ClearStockColumn->UseConstant && ClearStockColumn->ConstantId == QLatin1String("1"));
}

// Steps run in the order added: producer steps, the drop of the merge table, discount groups,
// stock clearing, then the merge of the chosen mode. The result is ServOps.Count(), which includes
// any steps already in the list.
int TUpdPricelistData::AddServOps()
{
    const TSelCol& producer = *ProducerColumn;
    const QString temp = GetTempTableName();
    // The updated list's id as decimal text, spliced literally into every statement below.
    const QString listId = QString::number(GetListId(true));
    // Temporary also in a debug run: a table kept for inspection would end the load's
    // transaction when it is made.
    const QString work = QStringLiteral(" TEMPORARY ");

    AddProducerNamesStep();
    AddNewProducerSteps(producer);
    // Only a producer read per row gets a MergeProducers step; a nonzero OemMode adds a lookup
    // step whichever way the producer is given.
    if (!producer.UseConstant)
        ServOps.Add(TServOp(TServOp::MergeProducers, QString(), QString()));
    if (producer.OemMode != 0)
        AddProducerLookupStep(producer.OemMode);
    // The merge table of an earlier update on this connection goes; as a temporary table
    // its drop does not end the load transaction.
    ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Удаление выборки из прайса..."),
                        QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + kWorkTable));

    if (!DiscountGroupColumn->FileColumn.isEmpty()) {
        const QString groups = QStringLiteral("replace into tmptbl_prdgrp  (brand, prodgrp, pricelist_id) ");
        // The groups come from the whole work table, read now or by an interrupted attempt.
        const QString brand = producer.UseConstant && producer.OemMode == 0 ? SqlQuote(producer.ConstantName)
                                                                            : QStringLiteral("pft.") + producer.TmpName;
        ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Обновление групп скидок..."),
                            groups + QStringLiteral("SELECT DISTINCT ") + brand + QStringLiteral(", pft.") +
                                DiscountGroupColumn->TmpName + QStringLiteral(", ") + listId + QStringLiteral(" FROM ") +
                                temp + QStringLiteral(" pft")));
        ServOps.Add(TServOp(TServOp::RefreshDiscountRates, QStringLiteral("Обновление групп скидок у поставщиков..."),
                            listId));
    }

    // Clearing runs before the merge, so COALESCE(pft.det_exist, p.det_exist) then sees NULL
    // stock. Example: a stored position with det_exist 5 and a file row with an empty stock ends
    // with NULL, not 5. A position the file does not mention also ends with NULL.
    if (ClearStockInUse())
        ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Очистка наличия..."),
                            QStringLiteral("UPDATE price_raw SET det_exist = NULL WHERE pricelist_id = ") + listId));

    // LoadMode 1 matches file rows to positions by the provider's article numbers and returns
    // early; any other mode matches on code and producer name.
    if (LoadMode == 1) {
        AddArticleMergeSteps(listId, work);
        return int(ServOps.Count());
    }

    // The snapshot must exist before the REPLACE, which reads only from it.
    ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Создание выборки из прайса..."),
                        SnapshotStatement(listId, work)));
    ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Обновление цен..."), MergeStatement(listId, work)));
    return int(ServOps.Count());
}

// Article mode runs as a series of statements. It builds the merge table from rows whose article
// matches a stored position of this list, then adds positions reached through the article's detail
// by code and producer name. It drops the matched rows from the temporary table, writes the merged
// values back by pos_id, and finally inserts the remaining rows as new positions.
void TUpdPricelistData::AddArticleMergeSteps(const QString& listId, const QString& work)
{
    // The article index of the work table is one of its keys (WorkKeys): created here it
    // would commit the stock clearing before the merge.
    const QString temp = GetTempTableName();
    // Article lookups are limited to the provider set as the provider column's constant, quoted
    // for the SQL text.
    const QString provider = SqlQuote(ProviderColumn->ConstantId);
    // The select list shared by the CREATE and the INSERT below; its column order matches the
    // INSERT's column list item by item.
    const QString merged =
        QStringLiteral("SELECT  p.pos_id as pos_id, ") + QStringLiteral(" COALESCE(pft.comment, p.comment) as comment, ") +
        QStringLiteral(" COALESCE(pft.price_prov, p.price_prov) as price_prov, ") +
        QStringLiteral(" COALESCE(pft.det_exist, p.det_exist) as det_exist, ") +
        QStringLiteral(" COALESCE(pft.min_quantity, p.min_quantity) as min_quantity, ") +
        QStringLiteral(" COALESCE(pft.phand, p.phand) as phand, ") +
        QStringLiteral(" COALESCE(pft.manager_comment, p.manager_comment) as manager_comment, ") +
        QStringLiteral(" COALESCE(pft.artikul_from_provider, p.artikul_from_provider) as artikul_from_provider, ") +
        QStringLiteral(" COALESCE(pft.term, p.term) as term") + QStringLiteral(" \n FROM ") + temp +
        QStringLiteral(" pft ");
    const QString caption = QStringLiteral("Обновление существующих позиций..");

    // With PRIMARY KEY(pos_id) and IGNORE, a position matched by several file rows keeps only the
    // values of the first row the server reads.
    ServOps.Add(TServOp(TServOp::Statement, caption,
                        QStringLiteral(" CREATE  ") + work + QStringLiteral("  TABLE ") + kWorkTable +
                            QStringLiteral(" (PRIMARY KEY(pos_id)) ENGINE=INNODB \n IGNORE ") + merged +
                            QStringLiteral("\n INNER JOIN provider_articles pa  ON  pa.pra_provider_id = ") +
                            provider +
                            QStringLiteral("  AND pa.pra_article = pft.artikul_from_provider  \n INNER JOIN price_raw "
                                           "        p   ON  p.artikul_from_provider = pft.artikul_from_provider AND "
                                           "p.pricelist_id = ") +
                            listId));
    // Positions found here through the detail's code and producer name join those found by
    // article; INSERT IGNORE skips any pos_id the first statement already stored.
    ServOps.Add(TServOp(
        TServOp::Statement, caption,
        QStringLiteral(" INSERT IGNORE INTO ") + kWorkTable +
            QStringLiteral(" (pos_id, comment, price_prov, det_exist, min_quantity, phand, manager_comment, "
                           "artikul_from_provider, term) ") +
            QStringLiteral("\n ") + merged + QStringLiteral("\n INNER JOIN provider_articles pa ON  pa.pra_provider_id = ") +
            provider +
            QStringLiteral("  AND pa.pra_article = pft.artikul_from_provider  \n INNER JOIN detail            d  ON  "
                           "d.detail_id = pa.pra_detail_id \n INNER JOIN producers         pr ON  pr.prd_id = "
                           "d.prd_id \n INNER JOIN price_raw         p  ON  p.pricelist_id = ") +
            listId + QStringLiteral(" AND (p.code = d.code AND p.prd_name = pr.prd_name) ")));
    // Matching is by article, so every file row sharing an article with a merged position leaves
    // the temporary table; the final REPLACE then sees only rows with no stored position.
    ServOps.Add(TServOp(TServOp::Statement, caption,
                        QStringLiteral("DELETE FROM ") + temp + QStringLiteral(" USING ") + temp +
                            QStringLiteral(", ") + kWorkTable + QStringLiteral(" WHERE ") + temp +
                            QStringLiteral(".artikul_from_provider = ") + kWorkTable +
                            QStringLiteral(".artikul_from_provider")));
    const QString w = kWorkTable;
    // The article is written back too: a position found by code and producer name takes the file's
    // article, since pft.artikul_from_provider is a join key and never NULL here.
    ServOps.Add(TServOp(
        TServOp::Statement, caption,
        QStringLiteral("UPDATE price_raw, ") + w + QStringLiteral(" SET price_raw.comment = ") + w +
            QStringLiteral(".comment, price_raw.price_prov = ") + w + QStringLiteral(".price_prov, price_raw.det_exist = ") +
            w + QStringLiteral(".det_exist, price_raw.min_quantity = ") + w +
            QStringLiteral(".min_quantity, price_raw.phand = ") + w + QStringLiteral(".phand, price_raw.manager_comment = ") +
            w + QStringLiteral(".manager_comment, price_raw.artikul_from_provider = ") + w +
            QStringLiteral(".artikul_from_provider, price_raw.term = ") + w +
            QStringLiteral(".term \n WHERE price_raw.pos_id = ") + w + QStringLiteral(".pos_id")));
    // The list-id field of price_raw; the SELECT below aliases listId with the same name.
    const QString idColumn = GetListIdFieldName();
    // New positions take code and producer name from the detail the provider's article maps to,
    // and only the file's own values, with no COALESCE. A remaining row whose article has no
    // provider_articles entry for this provider is not stored.
    ServOps.Add(TServOp(
        TServOp::Statement, QStringLiteral("Добавление новых позиций.."),
        QStringLiteral("REPLACE INTO price_raw \n(code, prd_name, price_prov, phand, comment, det_exist, min_quantity, "
                       "manager_comment, term, ") +
            idColumn +
            QStringLiteral(", artikul_from_provider) \nSELECT \nSQL_BIG_RESULT  d.code, pr.prd_name, pft.price_prov, "
                           "pft.phand, pft.comment, pft.det_exist,  pft.min_quantity, pft.manager_comment, pft.term, ") +
            listId + QLatin1Char(' ') + idColumn + QStringLiteral(", pft.artikul_from_provider \n") +
            QStringLiteral("FROM ") + temp +
            QStringLiteral(" pft \nINNER JOIN provider_articles pa ON      pa.pra_article = pft.artikul_from_provider "
                           "AND pa.pra_provider_id = ") +
            provider +
            QStringLiteral("\nINNER JOIN detail d ON d.detail_id = pa.pra_detail_id \nINNER JOIN producers pr ON "
                           "pr.prd_id = d.prd_id ")));
}

// The LEFT JOIN keeps every file row. A row with no stored position of this list gets a NULL
// pos_id, and each COALESCE then yields the file's value alone.
QString TUpdPricelistData::SnapshotStatement(const QString& listId, const QString& work) const
{
    const QString temp = GetTempTableName();
    const TSelCol* group = Columns.FindByTmpName(QStringLiteral("ppg_name"));
    // The group comes from the file or its constant, falling back to the stored prodgrp; when the
    // column is missing or unused, the stored prodgrp is kept as is.
    const QString groupValue = group && (!group->FileColumn.isEmpty() || group->UseConstant)
                                   ? QStringLiteral(" COALESCE(pft.ppg_name, p.prodgrp) as ppg_name ")
                                   : QStringLiteral(" p.prodgrp as ppg_name ");
    // The quoted constant name stands for the producer both in the select list and in the join
    // against prd_name.
    if (ProducerColumn->UseConstant && ProducerColumn->OemMode == 0) {
        const QString name = SqlQuote(ProducerColumn->ConstantName);
        return QStringLiteral(" CREATE  ") + work + QStringLiteral("  TABLE ") + kWorkTable +
               QStringLiteral(" ENGINE=INNODB \n\n SELECT   p.pos_id, ") + listId +
               QStringLiteral(" as pricelist_id,  pft.code, ") + name + QStringLiteral(" as producer , \n") +
               CoalesceFragments() + groupValue + QStringLiteral("\n") + QStringLiteral("\n\n FROM ") + temp +
               QStringLiteral(" pft \n LEFT JOIN price_raw p ON  p.code = pft.code AND p.prd_name = ") + name +
               QStringLiteral(" AND \n p.pricelist_id = ") + listId;
    }
    return QStringLiteral("CREATE  ") + work + QStringLiteral("  TABLE ") + kWorkTable +
           QStringLiteral(" ENGINE=INNODB \n SELECT  \n p.pos_id, ") + listId +
           QStringLiteral(" as pricelist_id,  pft.code, pft.producer,  \n") + CoalesceFragments() + groupValue +
           QStringLiteral("\n") + QStringLiteral("\n\n FROM ") + temp +
           QStringLiteral(" pft \n LEFT JOIN price_raw p ON  p.code = pft.code AND p.prd_name = pft.producer \n AND "
                          "p.pricelist_id = ") +
           listId;
}

QString TUpdPricelistData::MergeStatement(const QString& listId, const QString&) const
{
    const TColumnLists mapped = Columns.BuildColumnLists(QStringLiteral("price"), QStringLiteral("ptt"), QString(), 1, 1);
    const TColumnLists unmappedTargets =
        Columns.BuildColumnListsWithDiscountGroup(QStringLiteral("price"), QString(), QString(), 1, 0);
    const TColumnLists unmappedValues =
        Columns.BuildColumnListsWithDiscountGroup(QStringLiteral("price"), QString(), QStringLiteral("ptt"), 1, 0);

    // The column list starts with the list-id field and the values with listId, so both stay
    // aligned; each later part is appended only when non-empty, so no stray comma is left.
    QString columns = GetListIdFieldName();
    if (!mapped.TargetColumns.isEmpty())
        columns += QStringLiteral(", ") + mapped.TargetColumns;
    if (!unmappedTargets.TargetColumns.isEmpty())
        columns += QStringLiteral(", ") + unmappedTargets.TargetColumns;
    QString values = listId;
    if (!mapped.TmpColumns.isEmpty())
        values += QStringLiteral(", ") + mapped.TmpColumns;
    if (!unmappedValues.TargetColumns.isEmpty())
        values += QStringLiteral(", ") + unmappedValues.TargetColumns;
    // The merge table holds the group under SnapshotStatement's alias ppg_name, so any ptt.prodgrp
    // reference is redirected to it.
    values.replace(QStringLiteral("ptt.prodgrp"), QStringLiteral("ptt.ppg_name"));

    // prodgrp is written only when the discount group is mapped or constant; ptt.ppg_name already
    // holds the stored group wherever the file had none.
    const bool groups = !DiscountGroupColumn->FileColumn.isEmpty() || DiscountGroupColumn->UseConstant;
    const QString g1 = groups ? QStringLiteral(", prodgrp ") : QStringLiteral(" ");
    const QString g2 = groups ? QStringLiteral(", ptt.ppg_name ") : QStringLiteral(" ");
    const QString head = ProducerColumn->UseConstant && ProducerColumn->OemMode == 0
                             ? QStringLiteral("REPLACE INTO price_raw \n(pos_id,  code, prd_name,  ")
                             : QStringLiteral("REPLACE INTO price_raw \n(pos_id, code, prd_name, ");
    // The three fixed select items line up with pos_id, code and prd_name in the head; the merge
    // table's producer fills prd_name.
    return head + columns + g1 + QStringLiteral(") select SQL_BIG_RESULT ptt.pos_id, ptt.code, ptt.producer, ") +
           values + g2 + QStringLiteral("\n\n from ") + kWorkTable + QStringLiteral(" ptt ");
}

}  // namespace velmar
