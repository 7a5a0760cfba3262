#pragma once

#include <QString>

#include <functional>

namespace velmar {

// Whether the list row's columns are mapped well enough to load it: a code column with a
// producer (a column, or a fixed producer), or for price lists a supplier article column
// with a fixed provider. Lists of other tables need nothing. field reads the row's columns
// (NULL as the empty text).
bool MappingComplete(const QString& listTable, const std::function<QString(const QString&)>& field);

}  // namespace velmar
