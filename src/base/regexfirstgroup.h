#pragma once

#include <QString>

namespace velmar {

// The text of group `group` of the first match of `pattern` in `text`; "" when the pattern
// does not match or is not valid. "." matches line breaks too.
QString RegexFirstGroup(const QString& pattern, const QString& text, int group);

}  // namespace velmar
