/*
 * Configures the loader for cross lists: a main part code and producer plus up to three pairs of
 * cross code and cross producer. Each producer may be read from the file, fixed as a constant, or
 * looked up by part code, which adds a prd_idN column to the work table. AddServOps orders the
 * steps: look-ups, producer names and new producers, cleanup, producer merge, nomenclature merge,
 * then one REPLACE per pair in use linking the main part to the cross part.
 */
#include "loaders/crosslistdata.h"

#include "base/config.h"
#include "db/sqltext.h"

namespace velmar {

namespace {

// Number of cross pairs; the constructor builds this many, and every loop over pairs uses the same
// count.
constexpr int kPairs = 3;

// All columns target the detail table; the caller sets role, index and importance.
TSelCol* AddColumn(TSelCols& columns, const QString& caption, const QString& mapField, const QString& tmpName,
                   const QString& tmpType, const QString& targetField, quint8 role, int roleIndex,
                   quint8 importance)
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
    col->RoleIndex = roleIndex;
    col->Importance = importance;
    return columns.Add(std::move(col));
}

// The suffix gives each pair its own settings fields: suffix "2" yields for_producer2, prd_id2,
// PRD_NAME2 and UseOEM2; the main producer uses an empty suffix.
void SetConstant(TSelCol& col, const QString& suffix)
{
    col.CanBeConstant = true;
    col.ConstFlagField = QStringLiteral("for_producer") + suffix;
    col.ConstIdField = QStringLiteral("prd_id") + suffix;
    col.ConstNameField = QStringLiteral("PRD_NAME") + suffix;
    col.OemModeField = QStringLiteral("UseOEM") + suffix;
}

// A column counts as used when it is mapped to a file column or given a constant.
bool InUse(const TSelCol& col)
{
    return !col.FileColumn.isEmpty() || col.UseConstant;
}

// The producer's parts are found by its id, not through the names of the file.
bool IsConstant(const TSelCol& producer)
{
    return producer.UseConstant && producer.OemMode == 0;
}

}  // namespace

TCrosslistData::TCrosslistData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData)
    : TDetaillistData(listRecord, std::move(fileData))
{
    Columns.Clear();
    Columns.AddPlaceholder();

    TSelCol* code = AddColumn(Columns, QStringLiteral("Код детали"), QStringLiteral("col_detail_code"),
                              QStringLiteral("code"), QStringLiteral("char(50) default NULL"), QStringLiteral("code"),
                              3, 0, 1);
    // Only the main pair is mandatory and skips empty rows; cross columns may stay unmapped.
    code->Mandatory = true;
    code->SkipRowIfEmpty = true;
    code->RegExprPattern = PartCodePattern;

    TSelCol* producer = AddColumn(Columns, QStringLiteral("Производитель"), QStringLiteral("col_producer"),
                                  QStringLiteral("producer"), QStringLiteral("char(40) default NULL"),
                                  QStringLiteral("prd_id"), 4, 0, 1);
    producer->Mandatory = true;
    producer->SkipRowIfEmpty = true;
    SetConstant(*producer, QString());
    producer->TrimValue = true;

    static const char* const ordinals[kPairs] = {"1-й", "2-й", "3-й"};
    // Pair i shares its role with the other pairs and differs by RoleIndex. For i = 0 this gives
    // "1-й код-кросс", MapField col_detail_code1 and work column code1.
    for (int i = 0; i < kPairs; ++i) {
        const QString n = QString::number(i + 1);
        const QString ordinal = QString::fromUtf8(ordinals[i]);
        TSelCol* crossCode = AddColumn(Columns, ordinal + QStringLiteral(" код-кросс"),
                                       QStringLiteral("col_detail_code") + n, QStringLiteral("code") + n,
                                       QStringLiteral("char(50) default NULL"), QStringLiteral("code"), 5, i, 3);
        crossCode->RegExprPattern = PartCodePattern;
        // As wide as the main producer: a longer name cut short would miss its producer
        // and create a bogus one.
        TSelCol* crossProducer = AddColumn(Columns, ordinal + QStringLiteral(" производитель-кросс"),
                                           QStringLiteral("col_producer") + n, QStringLiteral("producer") + n,
                                           QStringLiteral("char(40) default NULL"), QStringLiteral("prd_id"), 6, i, 3);
        SetConstant(*crossProducer, n);
    }
}

bool TCrosslistData::PairInUse(int i) const
{
    // A pair counts only when both of its columns exist and are in use; a half-mapped pair writes
    // no crosses.
    const TSelCol* code = PairCode(i);
    const TSelCol* producer = PairProducer(i);
    return code && producer && InUse(*code) && InUse(*producer);
}

QList<TListData::TWorkColumn> TCrosslistData::WorkColumns() const
{
    QList<TWorkColumn> columns = TDetaillistData::WorkColumns();
    // The producers of a pair found by part code; made with the table, as the main one's.
    for (int i = 0; i < kPairs; ++i) {
        const TSelCol* producer = PairProducer(i);
        // Only pairs in look-up mode get a prd_idN column; pair 2 gets prd_id2, which
        // AddProducerLookupSteps fills and PairStatement joins on.
        if (producer && producer->OemMode != 0)
            columns.append({QStringLiteral("prd_id") + QString::number(i + 1), QStringLiteral("int(11) default null")});
    }
    return columns;
}

QStringList TCrosslistData::WorkKeys() const
{
    QStringList keys = TDetaillistData::WorkKeys();
    // The parts of a pair are found by its code as those of the main columns are by theirs.
    for (int i = 0; i < kPairs; ++i) {
        if (PairInUse(i)) {
            const QString code = PairCode(i)->TmpName;
            // For a work table named t, pair 1 adds "INDEX t_code1Idx (code1)".
            keys << QStringLiteral("INDEX ") + GetTempTableName() + QLatin1Char('_') + code + QStringLiteral("Idx (") +
                        code + QLatin1Char(')');
        }
    }
    return keys;
}

void TCrosslistData::AddProducerLookupSteps(const QString& suffix, int oemMode)
{
    const QString temp = GetTempTableName();
    // Fills prd_id plus the suffix from a part with the row's code that passes the mode's filter;
    // LIMIT 1 keeps one match when several parts share the code.
    ServOps.Add(TServOp(
        TServOp::Statement, QStringLiteral("Поиск производителей по артикулу..."),
        QStringLiteral("update ") + temp + QStringLiteral(" dest                 set dest.prd_id") + suffix +
            QStringLiteral(" =                                  (select d.prd_id from `detail` d                   "
                           "inner join producers pr on pr.prd_id = d.prd_id    where d.code = dest.code") +
            suffix + QStringLiteral("                           ") + ProducerLookupFilter(oemMode) +
            QStringLiteral("LIMIT 1);                     ")));
    // The found producer's name is then written into the producer text, so later name-based steps
    // see a name for these rows.
    ServOps.Add(TServOp(
        TServOp::Statement, QStringLiteral("Подстановка производителей..."),
        QStringLiteral("update ") + temp + QStringLiteral(" dest                 set dest.producer") + suffix +
            QStringLiteral(" =                                  (select p.prd_name from `producers` p              "
                           "     where p.prd_id = dest.prd_id") +
            suffix + QStringLiteral("                           LIMIT 1);                     ")));
}

int TCrosslistData::AddServOps()
{
    // The base list steps come first; every step below is appended after them.
    TListData::AddServOps();
    const TSelCol& code = *Columns.FindByRole(3, 0);
    const TSelCol& producer = *Columns.FindByRole(4, 0);

    // The look-up columns are made with the work table (WorkColumns): no DDL inside the load.
    if (producer.OemMode != 0)
        AddProducerLookupSteps(QString(), producer.OemMode);
    for (int i = 0; i < kPairs; ++i) {
        const TSelCol* crossProducer = PairProducer(i);
        if (crossProducer && crossProducer->OemMode != 0)
            AddProducerLookupSteps(QString::number(i + 1), crossProducer->OemMode);
    }

    // Look-ups run before this step so the names they fill are already in place.
    AddProducerNamesStep();
    AddNewProducerSteps(producer);
    for (quint8 kind : {TServOp::DeleteEmptyCodes, TServOp::DeleteNullCodes, TServOp::DeleteZeroProducers,
                        TServOp::DeleteNullProducers})
        ServOps.Add(TServOp(kind, QString(), QString()));

    // The producer merge is added only when at least one used producer comes from the file rather
    // than a constant.
    bool fromFile = !producer.UseConstant;
    for (int i = 0; i < kPairs; ++i) {
        if (!PairInUse(i))
            continue;
        AddNewProducerSteps(*PairProducer(i));
        fromFile = fromFile || !PairProducer(i)->UseConstant;
    }
    if (fromFile)
        ServOps.Add(TServOp(TServOp::MergeProducers, QString(), QString()));

    // The main parts are merged into the nomenclature only when the configured update mode is not
    // 1 and the producer is not looked up by code.
    if (Config().DetaliUpdateMode != 1 && producer.OemMode == 0)
        AddNomenclatureMergeSteps(code, producer);
    for (int i = 0; i < kPairs; ++i) {
        if (!PairInUse(i))
            continue;
        if (PairProducer(i)->OemMode == 0)
            AddNomenclatureMergeSteps(*PairCode(i), *PairProducer(i));
        // Each pair's crosses are written after that pair's parts are merged, so its joins can
        // find newly added parts.
        ServOps.Add(TServOp(TServOp::Statement, QStringLiteral("Запись кроссов..."), PairStatement(i)));
    }
    return int(ServOps.Count());
}

QString TCrosslistData::PairStatement(int i) const
{
    const TSelCol& code = *Columns.FindByRole(3, 0);
    const TSelCol& producer = *Columns.FindByRole(4, 0);
    const TSelCol& crossCode = *PairCode(i);
    const TSelCol& crossProducer = *PairProducer(i);

    // The main part is found by code plus either the constant producer id or a producer_names
    // match on the row's text.
    const QString main =
        IsConstant(producer)
            ? QStringLiteral("INNER JOIN detail d1 ON d1.code = pft.") + code.TmpName +
                  QStringLiteral(" AND d1.prd_id = ") + SqlQuote(producer.ConstantId) + QLatin1Char(' ')
            : QStringLiteral("INNER JOIN producer_names pn1 ON pn1.name = pft.") + producer.TmpName +
                  QLatin1Char(' ') + QStringLiteral("INNER JOIN detail d1 ON d1.code = pft.") + code.TmpName +
                  QStringLiteral(" AND d1.prd_id = pn1.prd_id ");
    QString cross;
    // The cross part's producer comes from one of three sources: a constant id, the prd_idN column
    // filled by look-up (prd_id2 for i = 1), or producer_names.
    if (IsConstant(crossProducer))
        cross = QStringLiteral("INNER JOIN detail d2 ON d2.code = pft.") + crossCode.TmpName +
                QStringLiteral(" AND d2.prd_id = ") + SqlQuote(crossProducer.ConstantId) + QLatin1Char(' ');
    else if (crossProducer.OemMode != 0)
        cross = QStringLiteral("INNER JOIN detail d2 ON d2.code = pft.") + crossCode.TmpName +
                QStringLiteral(" AND d2.prd_id = prd_id") + QString::number(i + 1) + QLatin1Char(' ');
    else
        cross = QStringLiteral("INNER JOIN producer_names pn2 ON pn2.name = pft.") + crossProducer.TmpName +
                QLatin1Char(' ') + QStringLiteral("INNER JOIN detail d2 ON d2.code = pft.") + crossCode.TmpName +
                QStringLiteral(" AND d2.prd_id = pn2.prd_id ");
    // Inner joins drop rows where either part is missing; REPLACE overwrites an existing row with
    // the same key instead of failing.
    return QStringLiteral("REPLACE INTO detail_cross (crosslist_id, detail_id1, detail_id2) ") +
           QStringLiteral("SELECT ") + QString::number(ListId) +
           QStringLiteral(", d1.detail_id detail_id1, d2.detail_id detail_id2 ") + QStringLiteral("FROM ") +
           GetTempTableName() + QStringLiteral(" pft ") + main + cross;
}

QString TCrosslistData::GetListTableName() const
{
    return QStringLiteral("crosslist");
}

QString TCrosslistData::GetClassName() const
{
    return QStringLiteral("TCrosslistData");
}

QString TCrosslistData::GetTemplatesDir() const
{
    return TemplatesRoot() + QStringLiteral("/Crosses");
}

bool TCrosslistData::HasLoadedFileDate() const
{
    // Cross lists always record the loaded file's date.
    return true;
}

bool TCrosslistData::IsProducerCountSuspicious(TDbConnection& connection)
{
    // The main pair is checked first, then each cross pair, stopping at the first suspicious one.
    if (CountDistinctCheck(connection, Columns.FindByRole(3, 0), Columns.FindByRole(4, 0)))
        return true;
    for (int i = 0; i < kPairs; ++i) {
        if (CountDistinctCheck(connection, PairCode(i), PairProducer(i)))
            return true;
    }
    return false;
}

}  // namespace velmar
