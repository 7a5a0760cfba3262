/*
 * Scans the trimmed text once. It keeps digits, turns the first decimal separator into a point and
 * keeps a minus only before any digit or separator: "-1 234,5" gives "-1234.5", "abc" gives
 * "NULL".
 */
#include "catalogue/numberornull.h"

namespace velmar {

QString NumberOrNull(const QString& text)
{
    QString result;
    bool digit = false;
    bool minus = false;
    bool separator = false;
    for (const QChar c : text.trimmed()) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            result += c;
            digit = true;
        } else if ((c == QLatin1Char(',') || c == QLatin1Char('.')) && !separator) {
            result += QLatin1Char('.');
            separator = true;
        } else if (c == QLatin1Char('-') && !digit && !minus && !separator) {
            result += c;
            minus = true;
        }
    }
    return digit ? result : QStringLiteral("NULL");
}

}  // namespace velmar
