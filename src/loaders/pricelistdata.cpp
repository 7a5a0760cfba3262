/*
 * Loads a provider's price list into price_raw, reusing the nomenclature loader's producer steps
 * with a column set of its own. The constructor replaces the inherited columns. SetLoadMode then
 * switches between mode 0, where rows are keyed by part code and producer, and mode 1, where rows
 * are keyed by the provider's article through provider_articles. AddServOps queues the statements
 * that run in order on the work table: producers, the optional look-up by code, a snapshot of the
 * old positions, the deletion of the list's rows, discount groups, and the REPLACE from
 * PriceStatement. CountChanges compares the new rows with that snapshot while it still exists,
 * then drops it.
 */
#include "loaders/pricelistdata.h"

#include "base/config.h"
#include "columns/listrecord.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "loading/loadfigures.h"

#include <QScopeGuard>

namespace velmar {

namespace {

// The list's positions as they were before the load.
const QString kOldPositions = QStringLiteral("velmar_old_positions");

// Builds a column, hands it to the set through Add and returns what Add returns. The constructor
// keeps some of these results in member pointers and adjusts them further.
TSelCol* AddPriceColumn(TSelCols& columns, const QString& caption, const QString& mapField, const QString& tmpName,
                        const QString& tmpType, quint8 dataType, const QString& targetTable,
                        const QString& targetField, quint8 role, quint8 importance)
{
    auto col = std::make_unique<TSelCol>();
    col->Caption = caption;
    col->MapField = mapField;
    col->TmpName = tmpName;
    col->TmpType = tmpType;
    col->DataType = dataType;
    col->TargetTable = targetTable;
    col->TargetField = targetField;
    col->Role = role;
    col->Importance = importance;
    return columns.Add(std::move(col));
}

}  // namespace

TPricelistData::TPricelistData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData)
    : TDetaillistData(listRecord, std::move(fileData))
{
    // Clear drops the nomenclature columns the base constructor made, and the placeholder goes in
    // before any real column.
    Columns.Clear();
    Columns.AddPlaceholder();
    const QString detail = QStringLiteral("detail");
    const QString price = QStringLiteral("price");
    constexpr quint8 text = TSelCol::TextType;
    constexpr quint8 number = TSelCol::NumberType;

    // The code and producer columns target detail, while the others target price. The pointers
    // kept here are the ones that SetLoadMode, PriceStatement and MappingWarning read later.
    CodeColumn = AddPriceColumn(Columns, QStringLiteral("Код детали"), QStringLiteral("col_detail_code"),
                                QStringLiteral("code"), QStringLiteral("char(50) default NULL"), text, detail,
                                QStringLiteral("code"), 3, 1);
    CodeColumn->Mandatory = true;
    CodeColumn->SkipRowIfEmpty = true;
    CodeColumn->RegExprPattern = PartCodePattern;

    ProducerColumn = AddPriceColumn(Columns, QStringLiteral("Производитель"), QStringLiteral("col_producer"),
                                    QStringLiteral("producer"), QStringLiteral("char(40) default NULL"), text, detail,
                                    QStringLiteral("prd_id"), 4, 1);
    ProducerColumn->Mandatory = true;
    ProducerColumn->SkipRowIfEmpty = true;
    // The producer may be a constant for the whole list, read from the record's for_producer flag,
    // prd_id and PRD_NAME; PRD_NAME is the alias that the price kinds' display SELECT gives.
    // UseOEM supplies the OemMode used for the look-up by code.
    ProducerColumn->CanBeConstant = true;
    ProducerColumn->ConstFlagField = QStringLiteral("for_producer");
    ProducerColumn->ConstIdField = QStringLiteral("prd_id");
    ProducerColumn->ConstNameField = QStringLiteral("PRD_NAME");
    ProducerColumn->OemModeField = QStringLiteral("UseOEM");
    ProducerColumn->TrimValue = true;

    // The comment width is taken from the configuration at the time the object is constructed.
    AddPriceColumn(Columns, QStringLiteral("Комментарий"), QStringLiteral("col_comment"), QStringLiteral("comment"),
                   QStringLiteral("varchar(") + QString::number(Config().Comment) + QStringLiteral(") default NULL"),
                   text, price, QStringLiteral("comment"), 1, 2);
    PriceColumn = AddPriceColumn(Columns, QStringLiteral("Цена"), QStringLiteral("col_price_prov"),
                                 QStringLiteral("price_prov"), QStringLiteral("decimal(15,2) default NULL"), number,
                                 price, QStringLiteral("price_prov"), 1, 2);

    DiscountGroupColumn = AddPriceColumn(Columns, QStringLiteral("Группа скидок"), QStringLiteral("col_ppg_name"),
                                         QStringLiteral("ppg_name"), QStringLiteral("char(20) default NULL"), text,
                                         price, QStringLiteral("prodgrp"), 2, 2);

    AddPriceColumn(Columns, QStringLiteral("Наличие"), QStringLiteral("col_det_exists"), QStringLiteral("det_exist"),
                   QStringLiteral("char(20) default NULL"), text, price, QStringLiteral("det_exist"), 1, 2);

    // An empty cell is a minimum of 0, and the row is kept.
    TSelCol* minimum = AddPriceColumn(Columns, QStringLiteral("Мин. партия"), QStringLiteral("col_min_quantity"),
                                      QStringLiteral("min_quantity"), QStringLiteral("FLOAT default NULL"), number,
                                      price, QStringLiteral("min_quantity"), 8, 2);
    minimum->SkipRowIfEmpty = true;
    minimum->UseDefaultIfEmpty = true;
    minimum->DefaultValue = QStringLiteral("0");

    AddPriceColumn(Columns, QStringLiteral("Залоговая стоимость"), QStringLiteral("col_phand"), QStringLiteral("phand"),
                   QStringLiteral("decimal(15,2) default NULL"), number, price, QStringLiteral("phand"), 1, 2);
    AddPriceColumn(Columns, QStringLiteral("Комментарий менеджера"), QStringLiteral("col_manager_comment"),
                   QStringLiteral("manager_comment"), QStringLiteral("char(80) default NULL"), text, price,
                   QStringLiteral("manager_comment"), 1, 2);
    ArticleColumn = AddPriceColumn(Columns, QStringLiteral("Артикул от поставщика"),
                                   QStringLiteral("col_artikul_provider"), QStringLiteral("artikul_from_provider"),
                                   QStringLiteral("char(100) default NULL"), text, price,
                                   QStringLiteral("artikul_from_provider"), 1, 2);
    AddPriceColumn(Columns, QStringLiteral("Срок"), QStringLiteral("col_term"), QStringLiteral("term"),
                   QStringLiteral("int(11) default NULL"), number, price, QStringLiteral("term"), 1, 2);

    // The provider is the list record's, never a file column.
    ProviderColumn = AddPriceColumn(Columns, QStringLiteral("Поставщик"), QStringLiteral("col_provider"),
                                    QStringLiteral("provider1"), QStringLiteral("char(20)  NULL"), text, price,
                                    QStringLiteral("provider_id"), 9, 5);
    ProviderColumn->Mandatory = true;
    ProviderColumn->SkipRowIfEmpty = true;
    ProviderColumn->Mappable = false;
    ProviderColumn->CanBeConstant = true;
    ProviderColumn->ConstFlagField = QStringLiteral("for_provider");
    ProviderColumn->ConstIdField = QStringLiteral("provider_id");
    // PRV_NAME is the alias that the price kinds' display SELECT gives the provider's short name.
    ProviderColumn->ConstNameField = QStringLiteral("PRV_NAME");
}

void TPricelistData::LoadSettings()
{
    // load_mode is applied through SetLoadMode, not by setting the field alone, so the columns'
    // visibility follows the mode that was read.
    TDetaillistData::LoadSettings();
    SetLoadMode(int(ListRecord->Int(QStringLiteral("load_mode"))));
}

void TPricelistData::SaveSettings()
{
    TDetaillistData::SaveSettings();
    // The mode is written back as it stands, even when it is neither 0 nor 1.
    ListRecord->Set(QStringLiteral("load_mode"), qint64(LoadMode));
}

void TPricelistData::SetLoadMode(int mode)
{
    // Any other mode is stored but leaves the columns untouched. Mode 1 shows the provider column
    // and requires the article, and hides code, producer and group because the part comes from
    // provider_articles. Mode 0 does the reverse.
    LoadMode = mode;
    if (mode != 0 && mode != 1)
        return;
    const bool byArticle = mode == 1;
    ProviderColumn->Hidden = !byArticle;
    CodeColumn->Hidden = byArticle;
    ProducerColumn->Hidden = byArticle;
    DiscountGroupColumn->Hidden = byArticle;
    ArticleColumn->Mandatory = byArticle;
}

QStringList TPricelistData::WorkKeys() const
{
    QStringList keys = TDetaillistData::WorkKeys();
    // Rows are joined with the provider's article list by this column.
    if (LoadMode == 1)
        keys << QStringLiteral("INDEX KeyVelmar_datafiletmp_artikul_from_provider (artikul_from_provider)");
    return keys;
}

bool TPricelistData::ProducerLookupActive() const
{
    // Only code-keyed loads look producers up, and only when the column's OemMode is non-zero.
    return LoadMode == 0 && ProducerColumn->OemMode != 0;
}

int TPricelistData::AddServOps()
{
    const TSelCol& producer = *ProducerColumn;
    const QString temp = GetTempTableName();
    const QString listId = QString::number(GetListId(true));

    // With DetaliUpdateMode 1, no new producers are registered from the file.
    if (Config().DetaliUpdateMode != 1)
        AddNewProducerSteps(producer);
    // Producer names are merged only when they come from the file's rows.
    if (!producer.UseConstant)
        ServOps.Add(TServOp(TServOp::MergeProducers, QString(), QString()));
    ServOps.Add(TServOp(TServOp::ResetNewProducers, QString(), QString()));

    // The look-up rewrites the work table's producer before the price statement reads it, so it
    // has to stay ahead of that step.
    if (ProducerLookupActive())
        AddProducerLookupStep(producer.OemMode);

    // What the list held is kept for the figures of the load, in the connection's own table
    // (made again by a resumed load's merge, as it runs in a new transaction).
    ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Сохранение прежних цен..."),
                        QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + kOldPositions));
    // The snapshot is keyed on (code, prd_name), the pair that CountChanges joins the new rows on.
    ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Сохранение прежних цен..."),
                        QStringLiteral("CREATE TEMPORARY TABLE ") + kOldPositions +
                            QStringLiteral(" (KEY old_code_producer (code, prd_name)) SELECT code, prd_name, "
                                           "price_prov FROM price_raw WHERE ") +
                            GetListIdFieldName() + QStringLiteral(" = ") + listId));
    // The old positions go in batches; a price list's file is never an update file (the
    // load refuses those), so the list is always replaced as a whole.
    ServOps.Add(TServOp(TServOp::BatchedStatement, QStringLiteral("Расстановка пометок на удаление..."),
                        QStringLiteral("DELETE FROM price_raw WHERE ") + GetListIdFieldName() +
                            QStringLiteral(" = ") + listId));

    // Discount groups are rebuilt only when the group is mapped to a file column.
    if (!DiscountGroupColumn->FileColumn.isEmpty())
        AddDiscountGroupSteps(listId);
    // This step comes last, so rows are written into a list that has already been emptied. The
    // returned count covers every queued step, including any queued before this call.
    ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Обновление цен..."), PriceStatement(listId)));
    return int(ServOps.Count());
}

void TPricelistData::CountChanges(TDbConnection& connection, TLoadFigures& figures) const
{
    // An update changes another list's prices in place and keeps no old positions.
    if (!ReplacesOwnPositions())
        return;
    // The copy goes with the counting, whatever it finds.
    const auto drop = qScopeGuard([&connection] {
        // The drop runs on every exit from the function, including the early return when the query
        // yields no row.
        try {
            connection.Execute(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + kOldPositions);
        } catch (const std::exception&) {
            // A lost connection takes its temporary tables with it.
        }
    });
    const QString listId = QString::number(GetListId(true));
    // Every new row of the list is joined to its old position, if it has one. Old rows with no new
    // counterpart are not in this join and are counted as removed further down.
    const QString joined = QStringLiteral(" FROM price_raw n LEFT JOIN ") + kOldPositions +
                           QStringLiteral(" o ON o.code = n.code AND o.prd_name = n.prd_name WHERE n.pricelist_id = ") +
                           listId;
    // Prices of positions kept, both above zero, and their change as a fraction.
    const QString priced = QStringLiteral("(o.price_prov > 0 AND n.price_prov > 0)");
    const QString change = QStringLiteral("(n.price_prov / o.price_prov - 1)");
    // Each condition becomes the SUM of a boolean, so a single scan yields every count. The <=>
    // operator treats two NULL prices as equal, so a position that is still unpriced counts as
    // unchanged.
    QStringList sums{QStringLiteral("o.code IS NULL"),
                     QStringLiteral("o.code IS NOT NULL AND NOT (n.price_prov <=> o.price_prov)"),
                     QStringLiteral("o.code IS NOT NULL AND n.price_prov <=> o.price_prov"),
                     priced,
                     QStringLiteral("n.price_prov > o.price_prov"),
                     QStringLiteral("n.price_prov < o.price_prov")};
    // Of the priced positions, the falls and the rises: the medians sort only those.
    const QString fell = priced + QStringLiteral(" AND n.price_prov < o.price_prov");
    const QString rose = priced + QStringLiteral(" AND n.price_prov > o.price_prov");
    sums << fell << rose;
    // These count changes over 10, 50 and 90 per cent. For example, a price going from 100 to 160
    // is a change of 0.6 and counts in over10 and over50.
    for (const char* limit : {"0.1", "0.5", "0.9"})
        sums << priced + QStringLiteral(" AND ABS") + change + QStringLiteral(" > ") + QLatin1String(limit);
    // The histogram's buckets, of the changed prices.
    for (const char* bucket : {"<= -0.9", "> -0.9 AND c <= -0.5", "> -0.5 AND c <= -0.1", "> -0.1 AND c < 0",
                               "> 0 AND c < 0.1", ">= 0.1 AND c < 0.5", ">= 0.5 AND c < 0.9", ">= 0.9"})
        sums << priced + QStringLiteral(" AND c ") + QLatin1String(bucket);
    // Only the bucket conditions contain " c " with a blank on each side, so nothing else is
    // rewritten.
    for (QString& sum : sums)
        sum.replace(QStringLiteral(" c "), QLatin1Char(' ') + change + QLatin1Char(' '));
    QStringList columns;
    for (const QString& sum : sums)
        columns << QStringLiteral("IFNULL(SUM(") + sum + QStringLiteral("), 0)");
    TDbQuery q = connection.Query(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + joined);
    if (!q.Next())
        return;
    int i = 0;
    qint64 falls = 0;
    qint64 rises = 0;
    // The order here must match the order of sums: six counts, falls, rises, the three thresholds,
    // then one value for each histogram bucket.
    for (qint64* field : {&figures.added, &figures.changed, &figures.unchanged, &figures.priced, &figures.up, &figures.down,
                          &falls, &rises, &figures.over10, &figures.over50, &figures.over90})
        *field = q.Text(i++).toLongLong();
    for (qint64& bucket : figures.histogram)
        bucket = q.Text(i++).toLongLong();
    figures.positions = true;
    figures.before = connection.QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") + kOldPositions)
                         .value_or(QStringLiteral("0"))
                         .toLongLong();
    // Old positions minus those matched again. For example, 100 before, 70 changed and 20
    // unchanged give 10 removed.
    figures.removed = figures.before - figures.changed - figures.unchanged;
    // The medians without sorting every position: the unchanged prices are a block of
    // ratio 1 between the falls and the rises, so only those two are ever sorted.
    const auto ratioAt = [&](qint64 k, bool withSame) {
        QString where = fell;
        if (k >= falls) {
            k -= falls;
            if (withSame && k < figures.priced - falls - rises)
                return 1.0;
            k -= withSame ? figures.priced - falls - rises : 0;
            where = rose;
        }
        return connection
            .QueryValue(QStringLiteral("SELECT n.price_prov / o.price_prov") + joined + QStringLiteral(" AND ") + where +
                        QStringLiteral(" ORDER BY 1 LIMIT ") + QString::number(k) + QStringLiteral(", 1"))
            .value_or(QStringLiteral("0"))
            .toDouble();
    };
    // The median averages the two middle ranks, which are the same rank when n is odd. n = 9 reads
    // rank 4 twice, and n = 8 averages ranks 3 and 4. It returns nullopt when nothing qualifies.
    const auto median = [&](qint64 n, bool withSame) -> std::optional<double> {
        if (n <= 0)
            return std::nullopt;
        return (ratioAt((n - 1) / 2, withSame) + ratioAt(n / 2, withSame)) / 2;
    };
    figures.medianRatio = median(figures.priced, true);
    // The change median leaves out the unchanged block and is turned from a ratio into a
    // percentage, so 1.08 gives 8.
    if (const std::optional<double> m = median(falls + rises, false))
        figures.medianChange = (*m - 1) * 100;
}

void TPricelistData::AddDiscountGroupSteps(const QString& listId)
{
    // The list's previous groups are cleared before the fill below, so groups that are no longer
    // in the file disappear.
    ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Удаление групп скидок..."),
                        QStringLiteral("DELETE FROM tmptbl_prdgrp WHERE pricelist_id = ") + listId));
    // The groups come from the whole work table, whether this attempt read every row or
    // resumed one that stored some; spellings the table's key takes as one (case,
    // trailing blanks) are stored once.
    const TSelCol& producer = *ProducerColumn;
    // With a constant producer and no look-up, the constant's name is the brand for every row.
    // Otherwise each row's own producer text is used, which the look-up may already have
    // rewritten.
    const QString brand = producer.UseConstant && !ProducerLookupActive() ? SqlQuote(producer.ConstantName)
                                                                          : QStringLiteral("pft.") + producer.TmpName;
    ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Наполнение групп скидок..."),
                        QStringLiteral("INSERT IGNORE INTO tmptbl_prdgrp (brand, prodgrp, pricelist_id) SELECT DISTINCT ") +
                            brand + QStringLiteral(", pft.") + DiscountGroupColumn->TmpName + QStringLiteral(", ") +
                            listId + QStringLiteral(" FROM ") + GetTempTableName() + QStringLiteral(" pft")));
    ServOps.Add(TServOp(TServOp::RefreshDiscountRates, QStringLiteral("Обновление групп скидок у поставщиков..."),
                        listId));
}

QString TPricelistData::PriceStatement(const QString& listId) const
{
    const QString temp = GetTempTableName();
    const QString idColumn = GetListIdFieldName();
    // The group is written when it is mapped or constant. Otherwise prodgrp is left out of both
    // column lists.
    const bool groups = !DiscountGroupColumn->FileColumn.isEmpty() || DiscountGroupColumn->UseConstant;
    const QString g1 = groups ? QStringLiteral(", prodgrp ") : QStringLiteral(" ");
    const QString g2 = groups ? QStringLiteral(", pft.ppg_name ") : QStringLiteral(" ");

    // By article, each row is matched through its article to the list provider's entry in
    // provider_articles. The code and producer name come from the detail and its producer, and the
    // inner joins drop rows that have no match.
    if (LoadMode == 1)
        return QStringLiteral("REPLACE INTO price_raw \n( code, prd_name, price_prov, phand, comment, det_exist, "
                              "min_quantity, manager_comment, term, \n") +
               idColumn + QStringLiteral(", artikul_from_provider ") + g1 +
               QStringLiteral(") \nSELECT \nSQL_BIG_RESULT  d.code, pr.prd_name, pft.price_prov, pft.phand, "
                              "pft.comment, pft.det_exist, \n pft.min_quantity, pft.manager_comment, pft.term, ") +
               listId + QLatin1Char(' ') + idColumn + QStringLiteral(",\n pft.artikul_from_provider ") + g2 +
               QStringLiteral("\n\n FROM ") + temp +
               QStringLiteral(" pft      INNER JOIN provider_articles p ON         p.pra_article = "
                              "pft.artikul_from_provider         AND p.pra_provider_id = ") +
               SqlQuote(ProviderColumn->ConstantId) +
               QStringLiteral(" INNER JOIN detail d ON d.detail_id = p.pra_detail_id  INNER JOIN producers pr ON "
                              "pr.prd_id = d.prd_id  ");

    // A constant producer with no look-up is written as its name literal on every row.
    if (ProducerColumn->UseConstant && !ProducerLookupActive())
        return QStringLiteral("REPLACE INTO price_raw \n(code, prd_name, price_prov, phand, comment, det_exist, "
                              "min_quantity, manager_comment, term, \n") +
               idColumn + QStringLiteral(", artikul_from_provider ") + g1 +
               QStringLiteral(") \nSELECT SQL_BIG_RESULT pft.code, ") + SqlQuote(ProducerColumn->ConstantName) +
               QStringLiteral(" , pft.price_prov, pft.phand, pft.comment, pft.det_exist, \n pft.min_quantity, "
                              "pft.manager_comment, pft.term, ") +
               listId + QLatin1Char(' ') + idColumn + QStringLiteral(", ") +
               QStringLiteral("pft.artikul_from_provider\n") + g2 + QStringLiteral("\n\n FROM ") + temp +
               QStringLiteral(" pft ");

    // With full rights only rows whose producer text is a known name or synonym are written.
    const QString join = DbSession().AccessMode == QLatin1String("all")
                             ? QStringLiteral(" INNER JOIN producer_names pn ON pft.producer = pn.name ")
                             : QStringLiteral(" ");
    // REPLACE overwrites a row that clashes on the table's unique key instead of failing. The list
    // id is written literally into the id column.
    return QStringLiteral("REPLACE INTO price_raw \n( code, prd_name, price_prov, phand, comment, det_exist, "
                          "min_quantity, manager_comment, term, \n") +
           idColumn + QStringLiteral(", artikul_from_provider ") + g1 +
           QStringLiteral(") \nselect SQL_BIG_RESULT pft.code, pft.producer, pft.price_prov, pft.phand, pft.comment, "
                          "\npft.det_exist, pft.min_quantity, pft.manager_comment, pft.term, ") +
           listId + QLatin1Char(' ') + idColumn + QStringLiteral(",") + QStringLiteral("pft.artikul_from_provider\n") +
           g2 + QStringLiteral("\n\n FROM ") + temp + QStringLiteral(" pft ") + join;
}

void TPricelistData::AddProducerLookupStep(int oemMode)
{
    // The correlated subquery sets each row's producer to the name of a detail with the same code.
    // With no match the producer becomes NULL, and LIMIT 1 with no ordering takes any one of
    // several matching producers.
    ServOps.Add(TServOp(
        TServOp::Statement, QStringLiteral("Поиск производителей по артикулу..."),
        QStringLiteral("update ") + GetTempTableName() +
            QStringLiteral(" dest                 set dest.producer =                                  (select "
                           "pr.prd_name from `detail` d                   inner join producers pr on pr.prd_id = "
                           "d.prd_id    where d.code = dest.code                           ") +
            ProducerLookupFilter(oemMode) + QStringLiteral(" LIMIT 1);                     ")));
}

QString TPricelistData::GetListTableName() const
{
    return QStringLiteral("pricelist");
}

QString TPricelistData::MappingWarning() const
{
    // No warning is given when the price column is absent, hidden, constant or mapped.
    if (!PriceColumn || PriceColumn->Hidden || PriceColumn->UseConstant || !PriceColumn->FileColumn.isEmpty())
        return QString();
    return QStringLiteral("Не выбран столбец «Цена»: позиции загрузятся без цен.");
}

QString TPricelistData::GetClassName() const
{
    return QStringLiteral("TPricelistData");
}

QString TPricelistData::GetTemplatesDir() const
{
    return TemplatesRoot() + QStringLiteral("/Prices");
}

}  // namespace velmar
