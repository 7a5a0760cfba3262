#pragma once

#include <QString>

namespace velmar {

// The one way a value from outside (a file cell, a typed filter, a login, a name) enters
// SQL text: a quoted MySQL string literal in which quotes, backslashes and control bytes
// are escaped, so the value can never end the literal early.
QString SqlQuote(QStringView value);

// A backtick-quoted identifier for names that come from the code or the database itself.
QString SqlIdentifier(QStringView name);

}  // namespace velmar
