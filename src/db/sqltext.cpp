#include "db/sqltext.h"

namespace velmar {

QString SqlQuote(QStringView value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\'':
            // Doubled rather than backslash-escaped: it stays one literal whatever the
            // server's backslash mode, and the client library's placeholder scan (which
            // knows only doubled quotes) never mistakes the rest of the value for SQL.
            out += QLatin1String("''");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case 0:
            out += QLatin1String("\\0");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case 0x1A:
            out += QLatin1String("\\Z");
            break;
        default:
            out += c;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

QString SqlIdentifier(QStringView name)
{
    QString out = name.toString();
    out.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + out + QLatin1Char('`');
}

QString ListRowsCondition(const QString& listTable, int listId)
{
    return QStringLiteral(" WHERE list_table = ") + SqlQuote(listTable) + QStringLiteral(" AND list_id = ") +
           QString::number(listId);
}

}  // namespace velmar
