#pragma once

#include <QHash>
#include <QString>

namespace velmar {

// Column names of supplier Access databases often hold blanks, dots and commas, or are
// longer than the column mapping handles; they are repaired in the working copy before
// it is used. libmdb cannot write a database, so the new names are recorded beside the
// copy (its file name + ".columns") and TAccessReader presents them for that copy.

// Blanks removed, "." and "," made "_", the first 18 characters kept.
QString RepairAccessColumnName(const QString& name);

// Repairs the column names of every table whose name does not contain "MSys" in the
// database named by the connection string's data source. True when every table and
// column could be processed; a table that cannot be read or a column that cannot be
// renamed is written to the application log and makes the result false. Any other
// failure, a file that cannot be opened as a database among them, throws "Ошибка при
// проверке имён колонок в mdb файле: " + the reason (the reader's message, which says
// what is wrong with the file).
bool RepairAccessColumnNames(const QString& connectionString);

// Table -> (column name stored in the file -> name to present), as recorded for a copy.
using TAccessColumnRenames = QHash<QString, QHash<QString, QString>>;
TAccessColumnRenames LoadAccessColumnRenames(const QString& file);

}  // namespace velmar
