#pragma once

#include <QString>

namespace velmar {

// The SQL form of a number the operator typed: its digits, the first "," or "." as the
// decimal point and a leading minus; everything else is dropped. "NULL" without a digit.
QString NumberOrNull(const QString& text);

}  // namespace velmar
