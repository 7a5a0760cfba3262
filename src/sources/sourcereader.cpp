/*
 * Gives the readers their shared parts: column lookup by name, batch reading of rows, counting by
 * a full read, and the parsing of the statements the loaders send. Query, QueryCount and
 * QueryExpectedCount parse a statement only for its table and hand that to the format reader's
 * OpenTable, RowCount or ExpectedRowCount.
 */
#include "sources/sourcereader.h"

#include <QRegularExpression>

namespace velmar {

int TSourceCursor::ColumnIndex(const QString& name) const
{
    for (int i = 0; i < columns_.size(); ++i) {
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TSourceCursor::Value(const QString& columnName) const
{
    const int i = ColumnIndex(columnName);
    return i < 0 ? QString() : Value(i);
}

qint64 TSourceReader::RowCount(const QString& table)
{
    auto cursor = OpenTable(table);
    // Counts by reading every row, so the default costs a full pass over the table.
    qint64 n = 0;
    while (cursor->Next())
        ++n;
    return n;
}

TSourceStatement TSourceStatement::Parse(const QString& sql)
{
    // The table name is taken as short as the rest allows, so that a "]" in a column name of
    // the WHERE clause does not end it, while a name holding "]" is still read whole.
    static const QRegularExpression statement(
        QStringLiteral("^\\s*SELECT\\s+(\\*|COUNT\\(\\*\\))\\s+FROM\\s+\\[(.*?)\\]"
                       "((?:\\s+WHERE\\s+\"(?:[^\"]|\"\")*\"\\s+IS\\s+NOT\\s+NULL"
                       "(?:\\s+AND\\s+\"(?:[^\"]|\"\")*\"\\s+IS\\s+NOT\\s+NULL)*)?)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression column(QStringLiteral("\"((?:[^\"]|\"\")*)\"\\s+IS\\s+NOT\\s+NULL"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Anchored at both ends, the lazy table name grows only until the rest matches: in "SELECT *
    // FROM [a]b]" the name is "a]b".
    const QRegularExpressionMatch m = statement.match(sql);
    if (!m.hasMatch())
        throw TSourceError(QStringLiteral("Неподдерживаемый запрос к файлу: ") + sql);
    TSourceStatement result;
    // Group 1 is "*" or COUNT(*) in any case, so anything but "*" marks a count.
    result.count = m.captured(1) != QLatin1String("*");
    result.table = m.captured(2);
    const QString where = m.captured(3);
    // A doubled quote inside a column name stands for one: "a""b" IS NOT NULL names a"b.
    for (auto it = column.globalMatch(where); it.hasNext();)
        result.notNullColumns << it.next().captured(1).replace(QLatin1String("\"\""), QLatin1String("\""));
    return result;
}

QString TSourceReader::TableOfStatement(const QString& sql)
{
    return TSourceStatement::Parse(sql).table;
}

QList<QStringList> TSourceCursor::NextRows(int count)
{
    QList<QStringList> rows;
    while (rows.size() < count && Next()) {
        // The width is taken anew for each row, since the column list may widen while rows come.
        QStringList row;
        for (int c = 0; c < columns_.size(); ++c)
            row << Value(c);
        rows << row;
    }
    return rows;
}

std::unique_ptr<TSourceCursor> TSourceReader::Query(const QString& sql)
{
    return OpenTable(TableOfStatement(sql));
}

qint64 TSourceReader::QueryCount(const QString& sql)
{
    return RowCount(TableOfStatement(sql));
}

qint64 TSourceReader::QueryExpectedCount(const QString& sql)
{
    return ExpectedRowCount(TableOfStatement(sql));
}

}  // namespace velmar
