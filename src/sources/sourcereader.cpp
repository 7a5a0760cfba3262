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
    qint64 n = 0;
    while (cursor->Next())
        ++n;
    return n;
}

QString TSourceReader::TableOfStatement(const QString& sql)
{
    static const QRegularExpression statement(
        QStringLiteral("^\\s*SELECT\\s+(?:\\*|COUNT\\(\\*\\))\\s+FROM\\s+\\[(.*)\\]\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = statement.match(sql);
    if (!m.hasMatch())
        throw TSourceError(QStringLiteral("Неподдерживаемый запрос к файлу: ") + sql);
    return m.captured(1);
}

std::unique_ptr<TSourceCursor> TSourceReader::Query(const QString& sql)
{
    return OpenTable(TableOfStatement(sql));
}

qint64 TSourceReader::QueryCount(const QString& sql)
{
    return RowCount(TableOfStatement(sql));
}

}  // namespace velmar
