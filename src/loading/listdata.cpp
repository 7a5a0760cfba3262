/*
 * Implements the base list loader. It reads and writes its settings on the list record, builds the
 * work table named after the upload session, turns source rows into SQL value tuples for the
 * insert columns, and runs the count queries that check a load. PrepareColumns picks InsertColumns
 * out of Columns. BuildValues, BuildValuesTuple, CheckFileColumns and the insert column lists all
 * read that selection, so PrepareColumns must run after the columns change and before any rows are
 * built. PrepareServOps rebuilds the server operations from the post-load template, then appends
 * the kind's own operations through AddServOps.
 */
#include "loading/listdata.h"

#include "base/appglobals.h"
#include "base/applog.h"
#include "base/codepage.h"
#include "base/operatorprompts.h"
#include "base/programdirs.h"
#include "columns/listrecord.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"
#include "sources/sourcereader.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>

namespace velmar {

namespace {

// Each list table paired with the name of its id field. GetListIdFieldName looks a name up here
// and throws for any table that is not listed.
const char* const kListTables[][2] = {
    {"pricelist", "pricelist_id"},
    {"detaillist", "detaillist_id"},
    {"crosslist", "crosslist_id"},
    {"replacelist", "replacelist_id"},
    {"provider_article_lists", "prl_id"},
};

}  // namespace

TListData::TListData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData)
    : ListRecord(listRecord), FileData(std::move(fileData))
{
}

TListData::~TListData() = default;

void TListData::LoadSettings()
{
    // The name is trimmed so that stray spaces around the stored value do not end up inside the
    // brackets of GetSelectSql and GetCountSql.
    TableName = ListRecord->Text(QStringLiteral("tablename")).trimmed();
    // When the record has no skipstr_num field, SkipRows keeps the value it already holds.
    if (ListRecord->Has(QStringLiteral("skipstr_num")))
        SkipRows = int(ListRecord->Int(QStringLiteral("skipstr_num")));
    PostTemplate = ListRecord->Text(QStringLiteral("use_post_template"));
    Columns.LoadUserValues(*ListRecord);
}

void TListData::SaveSettings()
{
    ListRecord->Set(QStringLiteral("tablename"), TableName.trimmed());
    ListRecord->Set(QStringLiteral("use_post_template"), PostTemplate.trimmed());
    // Rows to skip matter only for sheets and text files.
    const bool skips = FileData && (FileData->IsExcel() || FileData->IsText());
    // For any other source, or when there is no file data, 0 is stored whatever SkipRows holds.
    ListRecord->Set(QStringLiteral("skipstr_num"), qint64(skips ? SkipRows : 0));
    Columns.SaveUserValues(*ListRecord);
}

QString TListData::GetSelectSql() const
{
    return QStringLiteral("SELECT * FROM [") + TableName + QLatin1Char(']');
}

QString TListData::GetCountSql() const
{
    return QStringLiteral("SELECT COUNT(*) FROM [") + TableName + QLatin1Char(']');
}

QList<TListData::TWorkColumn> TListData::WorkColumns() const
{
    QList<TWorkColumn> columns;
    for (qsizetype i = 0; i < Columns.Count(); ++i) {
        const TSelCol* col = Columns.Item(i);
        // A column with role 0 or a blank work-table name has no place in the work table.
        if (col->Role != 0 && !col->TmpName.trimmed().isEmpty())
            columns.append({col->TmpName.trimmed(), col->TmpType.trimmed()});
    }
    return columns;
}

QStringList TListData::WorkKeys() const
{
    const QString temp = GetTempTableName();
    // Both key names are built from the work table's name. For session 42 they are
    // upload_session_42_producerIdx and upload_session_42_codeIdx, so each session's table has its
    // own index names. The keys need columns named producer and code in the table.
    return {QStringLiteral("INDEX ") + temp + QStringLiteral("_producerIdx (producer)"),
            QStringLiteral("INDEX ") + temp + QStringLiteral("_codeIdx (code)")};
}

void TListData::CreateTempTable(TDbConnection& connection)
{
    const QString temp = GetTempTableName();
    const QList<TWorkColumn> columns = WorkColumns();
    QStringList definitions;
    for (const TWorkColumn& col : columns)
        definitions << (col.name + QLatin1Char(' ') + col.type).trimmed();
    definitions << WorkKeys();
    // IF NOT EXISTS leaves a table from an earlier attempt as it is, which is why its missing
    // columns are added in the loop below.
    const QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + temp + QStringLiteral(" (") +
                        definitions.join(QStringLiteral(", ")) + QStringLiteral(" ) ENGINE = InnoDB");
    WriteAppLog(QStringLiteral("Создание временной таблицы..."), sql);
    connection.Execute(sql);

    // A table kept from an earlier attempt may lack a column that this load's settings add.
    const QStringList present = connection.ColumnNames(temp);
    for (const TWorkColumn& col : columns) {
        // Names compare case-insensitively, so a stored column that differs only in letter case is
        // not added a second time.
        if (present.contains(col.name, Qt::CaseInsensitive))
            continue;
        const QString add = QStringLiteral("ALTER TABLE ") + temp + QStringLiteral(" ADD COLUMN ") + col.name +
                            QLatin1Char(' ') + col.type;
        WriteAppLog(QStringLiteral("Создание временной таблицы..."), add);
        connection.Execute(add);
    }
}

int TListData::AddServOps()
{
    // Appended after whatever PrepareServOps has already put into ServOps.
    ServOps.Add(TServOp(TServOp::ResetNewProducers, QStringLiteral("Сброс признака нового производителя..."),
                        QString()));
    // The count includes the template's statements, because PrepareServOps calls this after
    // filling ServOps.
    return int(ServOps.Count());
}

int TListData::PrepareServOps()
{
    // Cleared on every call, so preparing twice does not repeat any statement.
    ServOps.Clear();
    if (!PostTemplate.trimmed().isEmpty()) {
        const QString path = TemplatePath(PostTemplate.trimmed());
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            static const QRegularExpression placeholder(QStringLiteral("velmar_datafiletmp"),
                                                        QRegularExpression::CaseInsensitiveOption);
            QString caption, sql;
            // Closes the statement gathered so far. A caption followed directly by another
            // caption, or by the end of the file, yields no statement. The placeholder is replaced
            // in any letter case: for session 42, velmar_datafiletmp becomes upload_session_42.
            const auto finish = [&] {
                if (sql.isEmpty())
                    return;
                sql.replace(placeholder, GetTempTableName());
                ServOps.Add(TServOp(TServOp::Statement, caption, sql));
                sql.clear();
            };
            // Templates are kept as the ini files are: UTF-8, or Windows-1251 from older editors.
            QString text = DecodeTextFile(file.readAll());
            QTextStream in(&text, QIODevice::ReadOnly);
            while (!in.atEnd()) {
                const QString line = in.readLine();
                // A line starting with '#' begins a new step: it closes the statement before it
                // and gives its trimmed remainder as the next caption. Any lines before the first
                // '#' form a statement with an empty caption.
                if (line.startsWith(QLatin1Char('#'))) {
                    finish();
                    caption = line.mid(1).trimmed();
                } else {
                    // Each line keeps its own newline. Blank lines therefore count as text and
                    // keep a step from being dropped.
                    sql += line + QLatin1Char('\n');
                }
            }
            // Closes the last statement, which no following '#' line ends.
            finish();
        } else if (!(App().automation && App().automation->IsValid())) {
            ShowErrorBox(QStringLiteral("Внимание"),
                         QStringLiteral("Файл  `") + path + QStringLiteral("`  не найден!"));
        }
    }
    // Runs before AddServOps, so at this point ServOps holds only the template's statements.
    ServOps.MarkTemplateSteps();
    return AddServOps();
}

int TListData::GetListId(bool) const
{
    // The base ignores forUpdate and returns the stored ListId.
    return ListId;
}

QString TListData::GetClassName() const
{
    return QStringLiteral("TListData");
}

QString TListData::TemplatesRoot()
{
    return QStringLiteral("SQLTemplates");
}

QString TListData::GetTemplatesDir() const
{
    return TemplatesRoot();
}

QString TListData::TemplatePath(const QString& name) const
{
    return ProgramDirs().DataFile(GetTemplatesDir() + QLatin1Char('/') + name);
}

QStringList TListData::TemplateNames() const
{
    return ProgramDirs().DataFileNames(GetTemplatesDir(), QStringLiteral("*.sql"));
}

bool TListData::HasLoadedFileDate() const
{
    return false;
}

bool TListData::IsInsertColumn(const TSelCol& col)
{
    // Counts only a column that takes a file column: it is not a constant, a file column is
    // chosen, and that choice is not the literal "Null".
    return !col.UseConstant && !col.FileColumn.isEmpty() && col.FileColumn != QLatin1String("Null");
}

void TListData::PrepareColumns()
{
    // Cleared first so that a repeated call rebuilds the list in Columns' order. The pointers
    // refer to items owned by Columns.
    InsertColumns.clear();
    for (qsizetype i = 0; i < Columns.Count(); ++i) {
        TSelCol* col = Columns.Item(i);
        if (col->Role != 0 && IsInsertColumn(*col))
            InsertColumns.append(col);
    }
}

QString TListData::GetTempTableName() const
{
    // SessionId 42 gives upload_session_42, and the default 0 gives upload_session_0.
    return QStringLiteral("upload_session_") + QString::number(SessionId);
}

QString TListData::GetListIdFieldName(const QString& listTable)
{
    for (const auto& entry : kListTables) {
        if (listTable == QLatin1String(entry[0]))
            return QLatin1String(entry[1]);
    }
    const QString text = QStringLiteral("TListData::GetListIdFieldName: '") + listTable +
                         QStringLiteral("' - неизвестное имя таблицы");
    // Logged before the throw so the unknown name reaches the application log even if the caller
    // handles the error.
    WriteAppLog(QStringLiteral("Ошибка ") + text, QString());
    throw TError(text);
}

QString TListData::GetTableDisplayName() const
{
    if (FileData && FileData->IsExcel())
        return TFileData::GetSheetDisplayName(TableName);
    return TableName;
}

std::optional<TTableNames> TListData::FillTableNames() const
{
    if (!FileData)
        return std::nullopt;
    return FileData->FillTableNames(TableName);
}

void TListData::RefreshListRecord(TDbConnection& connection)
{
    ListRecord->Reload(connection);
    // The refreshers run after the reload, so every view shows the record's new values.
    for (const auto& refresh : ServerDataSets)
        refresh();
}

QStringList TListData::InsertColumnDivisors() const
{
    QStringList divisors;
    // Kept in InsertColumns order, like InsertColumnNames and the values from BuildValues, so
    // index i in each list describes the same column.
    for (const TSelCol* col : InsertColumns)
        divisors << col->DivisorText();
    return divisors;
}

QStringList TListData::InsertColumnNames() const
{
    QStringList names;
    for (const TSelCol* col : InsertColumns)
        names << col->TmpName;
    return names;
}

QString TListData::BuildInsertColumnList() const
{
    return InsertColumnNames().join(QStringLiteral(", "));
}

namespace {

// F1, F2, ...: a column named by its position, which a wider row may still bring.
bool IsPositionalColumn(const QString& name)
{
    // F1 and f12 match. F0, F01 and a bare F do not.
    static const QRegularExpression positional(QStringLiteral("^F[1-9][0-9]*$"), QRegularExpression::CaseInsensitiveOption);
    return positional.match(name).hasMatch();
}

}  // namespace

void TListData::CheckFileColumns(const TSourceCursor& cursor, bool wholeFileRead) const
{
    for (const TSelCol* col : InsertColumns) {
        // Once the whole file has been read, any missing column throws. Before that, a missing
        // F-named column passes: with F7 mapped and only six columns seen so far, the check passes
        // until wholeFileRead is true.
        if (col->FileColumnIndex(cursor) < 0 && (wholeFileRead || !IsPositionalColumn(col->FileColumn)))
            throw TSourceError(QStringLiteral("В файле нет столбца ") + col->FileColumn);
    }
}

QHash<QString, QString> TListData::MappedFileColumns() const
{
    QHash<QString, QString> mapping;
    for (qsizetype i = 0; i < Columns.Count(); ++i) {
        const TSelCol* col = Columns.Item(i);
        // Unlike InsertColumns, columns without a role are included here. A MapField that is empty
        // or "0" counts as unmapped, and a later column with the same MapField replaces the
        // earlier entry.
        if (!col->UseConstant && !col->FileColumn.isEmpty() && !col->MapField.isEmpty() &&
            col->MapField != QLatin1String("0"))
            mapping.insert(col->MapField, col->FileColumn);
    }
    return mapping;
}

bool TListData::BuildValues(const TSourceCursor& row, QStringList& values)
{
    values.clear();
    for (const TSelCol* col : InsertColumns) {
        const int column = col->FileColumnIndex(row);
        const QString cell = column < 0 ? QString() : row.Value(column);
        QString value;
        // A blank or whitespace-only cell either skips the row, recording the column for
        // SkippedBy, or takes the column's default value exactly as it is.
        if (col->SkipRowIfEmpty && QStringView(cell).trimmed().isEmpty()) {
            if (!col->UseDefaultIfEmpty) {
                // On false, values holds only the columns that come before this one.
                skippedBy_ = col;
                return false;
            }
            value = col->DefaultValue;
        } else {
            // A column the file lacks is reported by ReadValue; a positional one that
            // no row has reached yet is empty in this row.
            value = column < 0 && !IsPositionalColumn(col->FileColumn) ? col->ReadValue(row) : col->CellValue(cell);
            // Only this branch turns an empty value into NULL. A default value from the branch
            // above stays as it is, even when it is empty.
            if (value.isEmpty())
                value = QStringLiteral("NULL");
        }
        values << value;
    }
    return true;
}

QString TListData::BuildValuesTuple(const TSourceCursor& row)
{
    QStringList values;
    // A skipped row gives an empty string. So does a kept row when there are no insert columns.
    if (!BuildValues(row, values))
        return QString();
    return values.join(QStringLiteral(", "));
}

bool TListData::CountDistinctCheck(TDbConnection& connection, const TSelCol* a, const TSelCol* b) const
{
    // Returns false whenever the check cannot be made: a missing column, a constant b, or a closed
    // connection.
    if (!a || !b || b->UseConstant || !connection.IsOpen())
        return false;
    // Counts the distinct values of the column in the work table. A query that returns no value
    // counts as 0.
    const auto distinct = [&](const TSelCol* col) {
        return connection
            .QueryValue(QStringLiteral("select COUNT(*) cnt from (select distinct ") + col->TmpName +
                        QStringLiteral(" from ") + GetTempTableName() + QStringLiteral(") t"))
            .value_or(QStringLiteral("0"))
            .toLongLong();
    };
    // True when a has fewer distinct values than b; for example, 3 against 5 gives true.
    return distinct(a) < distinct(b);
}

qint64 TListData::LoggedCount(TDbConnection& connection, const QString& sql, const QString& caption,
                              const QString& resultLine) const
{
    // On a closed connection nothing is logged or run, and 0 is returned.
    if (!connection.IsOpen())
        return 0;
    WriteAppLog(caption, sql);
    // No value reads as 0, and toLongLong also gives 0 for text that is not a number.
    const qint64 n = connection.QueryValue(sql).value_or(QStringLiteral("0")).toLongLong();
    WriteAppLog(resultLine + QString::number(n), QString());
    return n;
}

qint64 TListData::CountPriceRawPositions(TDbConnection& connection) const
{
    return LoggedCount(connection,
                       QStringLiteral("SELECT COUNT(*) FROM price_raw WHERE pricelist_id = ") +
                           QString::number(GetListId(true)),
                       QStringLiteral("SQL-запрос для получения количества позиций прайса в price_raw"),
                       QStringLiteral("Количество позиций в price_raw = "));
}

qint64 TListData::CountLoadedPositions(TDbConnection& connection) const
{
    return LoggedCount(connection, QStringLiteral("SELECT COUNT(*) FROM ") + GetTempTableName(),
                       QStringLiteral("SQL-запрос для получения количества загружаемых позиций в прайсе"),
                       QStringLiteral("Количество загружаемых позиций = "));
}

QString TListData::ProducerExpression(const TSelCol& producer) const
{
    // A constant producer is compared as a quoted literal, so every row is joined against the same
    // name.
    if (producer.UseConstant)
        return SqlQuote(producer.ConstantName);
    return GetTempTableName() + QLatin1Char('.') + producer.TmpName;
}

qint64 TListData::CountExistingPositions(TDbConnection& connection) const
{
    const TSelCol* code = Columns.FindByRole(3, 0);
    const TSelCol* producer = Columns.FindByRole(4, 0);
    // Without both columns the join cannot be built, so 0 is returned and nothing is logged.
    if (!code || !producer)
        return 0;
    const QString temp = GetTempTableName();
    return LoggedCount(
        connection,
        QStringLiteral("SELECT COUNT(*) AS expr1 FROM ") + temp + QStringLiteral(" INNER JOIN price_raw ON") +
            QStringLiteral(" (price_raw.code = ") + temp + QLatin1Char('.') + code->TmpName +
            QStringLiteral(" AND price_raw.prd_name = ") + ProducerExpression(*producer) +
            QStringLiteral(") WHERE price_raw.pricelist_id = ") + QString::number(GetListId(true)),
        QStringLiteral("SQL-запрос для получения количества позиций в загружаемом прайсе, уже существующих в базе"),
        QStringLiteral("Количество существующих позиций = "));
}

qint64 TListData::CountNullPrices(TDbConnection& connection) const
{
    const TSelCol* price = Columns.FindByTmpName(QStringLiteral("price_prov"));
    // Looked up by work-table name, so a mapping without a price_prov column skips this check and
    // reports 0.
    if (!price)
        return 0;
    return LoggedCount(
        connection,
        QStringLiteral("SELECT COUNT(*) FROM ") + GetTempTableName() + QStringLiteral(" WHERE ") + price->TmpName +
            QStringLiteral(" IS NULL"),
        QStringLiteral("SQL-запрос для получения количества позиций в загружаемом прайсе, у которых поле 'цена' == NULL"),
        QStringLiteral("Количество позиций в загружаемом прайсе, у которых поле 'цена' == NULL = "));
}

// The base kind adds no figures and leaves the caller's TLoadFigures untouched.
void TListData::CountChanges(TDbConnection&, TLoadFigures&) const {}

double TListData::GetAveragePriceChange(TDbConnection& connection) const
{
    const TSelCol* code = Columns.FindByRole(3, 0);
    const TSelCol* producer = Columns.FindByRole(4, 0);
    const TSelCol* price = Columns.FindByTmpName(QStringLiteral("price_prov"));
    if (!connection.IsOpen() || !code || !producer || !price)
        return 0;
    const QString temp = GetTempTableName();
    // Reads at most 1000 joined rows, in whatever order the server returns them.
    const QString sql =
        QStringLiteral("SELECT ") + QStringLiteral("price_raw.price_prov") + QStringLiteral(" AS p1, ") + temp +
        QLatin1Char('.') + price->TmpName + QStringLiteral(" AS p2 FROM ") + temp +
        QStringLiteral(" INNER JOIN price_raw ON") + QStringLiteral(" (price_raw.code = ") + temp +
        QLatin1Char('.') + code->TmpName + QStringLiteral(" AND price_raw.prd_name = ") +
        ProducerExpression(*producer) + QStringLiteral(") WHERE price_raw.pricelist_id = '") +
        QString::number(GetListId(true)) + QStringLiteral("' LIMIT 1000");
    WriteAppLog(QStringLiteral("SQL-запрос для получения данных о среднем изменении цены"), sql);
    TDbQuery rows = connection.Query(sql);
    double sum = 0;
    int count = 0;
    while (rows.Next()) {
        const double p1 = rows.Double(0);
        const double p2 = rows.Double(1);
        // A stored price of 0 counts as a full change (1) when the new price is nonzero, and as no
        // change when both are 0. This avoids dividing by zero.
        if (p1 == 0)
            sum += p2 == 0 ? 0 : 1;
        else
            sum += std::fabs(p1 - p2) / p1;
        ++count;
    }
    // Mean change as a percent: changes of 0.2 and 0.1 over two rows give 15. With no joined rows
    // the result is 0.
    return count == 0 ? 0 : sum / count * 100;
}

}  // namespace velmar
