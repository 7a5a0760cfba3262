/*
 * Compiles the pattern on every call, with "." matching line breaks, and returns the requested
 * capture of the first match, or an empty string.
 */
#include "base/regexfirstgroup.h"

#include <QRegularExpression>

namespace velmar {

QString RegexFirstGroup(const QString& pattern, const QString& text, int group)
{
    const QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
    if (!re.isValid())
        return QString();
    const QRegularExpressionMatch match = re.match(text);
    return match.hasMatch() ? match.captured(group) : QString();
}

}  // namespace velmar
