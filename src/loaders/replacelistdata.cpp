/*
 * Sets up and queues the loading of a replacement list. The constructor replaces the inherited
 * columns with three text columns aimed at detail: the replaced code (role 3), the producer (role
 * 4) and the new code (role 7). Later code finds each of them by role. The select and count
 * statements are narrowed to rows that carry both codes. AddServOps queues the service steps that
 * run once the file is in the temporary table. They resolve producers, run the clean-up kinds,
 * merge both parts into the nomenclature and finally write each pair into detail_replace under the
 * list's id.
 */
#include "loaders/replacelistdata.h"

#include "db/sqltext.h"

namespace velmar {

namespace {

// Every column built here is a text column whose target table is detail. The set takes ownership
// and returns the pointer, so the caller can still set flags such as Mandatory or the code
// pattern.
TSelCol* AddColumn(TSelCols& columns, const QString& caption, const QString& mapField, const QString& tmpName,
                   const QString& tmpType, const QString& targetField, quint8 role, quint8 importance)
{
    auto col = std::make_unique<TSelCol>();
    col->Caption = caption;
    col->MapField = mapField;
    col->TmpName = tmpName;
    col->TmpType = tmpType;
    col->DataType = TSelCol::TextType;
    col->TargetTable = QStringLiteral("detail");
    col->TargetField = targetField;
    col->Role = role;
    col->Importance = importance;
    return columns.Add(std::move(col));
}

// A column takes part in the load when it is mapped to a file column or fixed to a constant. An
// unmapped optional column, such as the new code, makes the steps that depend on it drop out.
bool InUse(const TSelCol& col)
{
    return !col.FileColumn.isEmpty() || col.UseConstant;
}

// A column name as the file statement quotes it.
QString Quoted(const QString& name)
{
    // An embedded quote is doubled so the name stays one identifier: a"b becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

}  // namespace

TReplacelistData::TReplacelistData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData)
    : TDetaillistData(listRecord, std::move(fileData))
{
    // The columns the base constructor set up are dropped. After this the set holds the
    // placeholder and the three columns below.
    Columns.Clear();
    Columns.AddPlaceholder();

    TSelCol* code = AddColumn(Columns, QStringLiteral("Код детали"), QStringLiteral("col_detail_code"),
                              QStringLiteral("code"), QStringLiteral("char(50) default NULL"), QStringLiteral("code"),
                              3, 1);
    // The replaced code must be mapped, rows without it are skipped, and values are matched
    // against PartCodePattern.
    code->Mandatory = true;
    code->SkipRowIfEmpty = true;
    code->RegExprPattern = PartCodePattern;

    // No look-up mode: both parts are the row's producer's.
    TSelCol* producer = AddColumn(Columns, QStringLiteral("Производитель"), QStringLiteral("col_producer"),
                                  QStringLiteral("producer"), QStringLiteral("char(40) default NULL"),
                                  QStringLiteral("prd_id"), 4, 1);
    producer->Mandatory = true;
    producer->SkipRowIfEmpty = true;
    // The producer may be a constant chosen for the whole list instead of a file column. The
    // ConstFlagField, ConstIdField and ConstNameField values give the names of the fields that
    // hold the flag, the id and the name.
    producer->CanBeConstant = true;
    producer->ConstFlagField = QStringLiteral("for_producer");
    producer->ConstIdField = QStringLiteral("prd_id");
    producer->ConstNameField = QStringLiteral("PRD_NAME");
    producer->TrimValue = true;

    // A row without the new code is dropped while the file is read.
    TSelCol* newCode = AddColumn(Columns, QStringLiteral("Новый код"), QStringLiteral("col_detail_code1"),
                                 QStringLiteral("code1"), QStringLiteral("char(50) default NULL"),
                                 QStringLiteral("code"), 7, 4);
    // The new code targets the same detail field, code, because both sides of a pair are detail
    // codes. It is not mandatory, so a mapping without it still loads, but AddServOps then stops
    // before writing any pairs.
    newCode->SkipRowIfEmpty = true;
    newCode->RegExprPattern = PartCodePattern;
}

QString TReplacelistData::BothCodesCondition() const
{
    // The file columns of roles 3 and 7 are both required to be non-null. For example, columns A
    // and B give ` WHERE "A" IS NOT NULL AND "B" IS NOT NULL`.
    return QStringLiteral(" WHERE ") + Quoted(Columns.FindByRole(3, 0)->FileColumn) +
           QStringLiteral(" IS NOT NULL AND ") + Quoted(Columns.FindByRole(7, 0)->FileColumn) +
           QStringLiteral(" IS NOT NULL");
}

QString TReplacelistData::GetSelectSql() const
{
    return TDetaillistData::GetSelectSql() + BothCodesCondition();
}

QString TReplacelistData::GetCountSql() const
{
    // The count uses the same condition as the select, so the number of rows counted matches the
    // number of rows read.
    return TDetaillistData::GetCountSql() + BothCodesCondition();
}

QStringList TReplacelistData::WorkKeys() const
{
    QStringList keys = TDetaillistData::WorkKeys();
    // The replacing parts are found by the new code as the replaced ones are by theirs.
    if (InUse(*Columns.FindByRole(7, 0)))
        keys << QStringLiteral("INDEX ") + GetTempTableName() + QStringLiteral("_code1Idx (code1)");
    return keys;
}

int TReplacelistData::AddServOps()
{
    // The order of steps matters: base steps come first, then producer names, new producers, the
    // merge and the clean-up kinds, before the parts are merged into detail. This way the joins
    // below only see resolved rows.
    TListData::AddServOps();
    const TSelCol& code = *Columns.FindByRole(3, 0);
    const TSelCol& producer = *Columns.FindByRole(4, 0);
    const TSelCol& newCode = *Columns.FindByRole(7, 0);

    AddProducerNamesStep();
    AddNewProducerSteps(producer);
    // With a constant producer every row shares one id, so no producer merge is queued.
    // TServOps::Run hands MergeProducers to its hook instead of running it as SQL.
    if (!producer.UseConstant)
        ServOps.Add(TServOp(TServOp::MergeProducers, QString(), QString()));
    for (quint8 kind : {TServOp::DeleteEmptyCodes, TServOp::DeleteNullCodes, TServOp::DeleteZeroProducers,
                        TServOp::DeleteNullProducers})
        ServOps.Add(TServOp(kind, QString(), QString()));

    // The replaced parts, then the replacing ones, whatever the nomenclature update mode says.
    AddNomenclatureMergeSteps(code, producer);
    // Without the new code or the producer no pair can be built. Only the replaced parts have been
    // merged at this point.
    if (!InUse(newCode) || !InUse(producer))
        return int(ServOps.Count());
    AddNomenclatureMergeSteps(newCode, producer);

    const QString temp = GetTempTableName();
    QString replaced;
    QString replacing;
    // With a constant producer both parts are joined straight on its id. Otherwise producer_names
    // turns the row's producer text into a prd_id, once for each side (pn1, pn2). The INNER JOINs
    // drop any row whose replaced or replacing part is missing from detail.
    if (producer.UseConstant) {
        const QString id = SqlQuote(producer.ConstantId);
        replaced = QStringLiteral("INNER JOIN detail d1 ON d1.code = pft.") + code.TmpName +
                   QStringLiteral(" AND d1.prd_id = ") + id + QLatin1Char(' ');
        replacing = QStringLiteral("INNER JOIN detail d2 ON d2.code = pft.") + newCode.TmpName +
                    QStringLiteral(" AND d2.prd_id = ") + id + QLatin1Char(' ');
    } else {
        replaced = QStringLiteral("INNER JOIN producer_names pn1 ON pn1.name = pft.") + producer.TmpName +
                   QLatin1Char(' ') + QStringLiteral("INNER JOIN detail d1 ON d1.code = pft.") + code.TmpName +
                   QStringLiteral(" AND d1.prd_id = pn1.prd_id ");
        replacing = QStringLiteral("INNER JOIN producer_names pn2 ON pn2.name = pft.") + producer.TmpName +
                    QLatin1Char(' ') + QStringLiteral("INNER JOIN detail d2 ON d2.code = pft.") + newCode.TmpName +
                    QStringLiteral(" AND d2.prd_id = pn2.prd_id ");
    }
    // REPLACE INTO overwrites a row with the same unique key instead of failing on it. For
    // example, ListId 12 yields "SELECT 12, d1.detail_id detail_id1, d2.detail_id detail_id2 FROM
    // …", with the replaced part written first.
    ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Запись замен деталей..."),
                        QStringLiteral("REPLACE INTO detail_replace (replacelist_id, detail_id1, detail_id2) ") +
                            QStringLiteral("SELECT ") + QString::number(ListId) +
                            QStringLiteral(", d1.detail_id detail_id1, d2.detail_id detail_id2 ") +
                            QStringLiteral("FROM ") + temp + QStringLiteral(" pft ") + replaced + replacing));
    return int(ServOps.Count());
}

QString TReplacelistData::GetListTableName() const
{
    return QStringLiteral("replacelist");
}

QString TReplacelistData::GetClassName() const
{
    return QStringLiteral("TReplacelistData");
}

QString TReplacelistData::GetTemplatesDir() const
{
    return TemplatesRoot() + QStringLiteral("/Replaces");
}

bool TReplacelistData::HasLoadedFileDate() const
{
    return false;
}

bool TReplacelistData::IsProducerCountSuspicious(TDbConnection& connection)
{
    // The list counts as suspicious if either code column, checked against the producer, is
    // suspicious.
    return CountDistinctCheck(connection, Columns.FindByRole(3, 0), Columns.FindByRole(4, 0)) ||
           CountDistinctCheck(connection, Columns.FindByRole(7, 0), Columns.FindByRole(4, 0));
}

}  // namespace velmar
