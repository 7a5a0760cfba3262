#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace velmar::test {

// Writes a workbook of one sheet the way a spreadsheet program would: the rows come one at
// a time from nextRow (false when there are no more), so a million rows take no memory.
// Cells that are plain numbers are written as numbers, the rest as inline strings.
// dimension: the sheet's recorded used range ("A1:E1001"); none when empty.
void WriteXlsxBook(const QString& path, const QString& sheetName,
                   const std::function<bool(QStringList& cells)>& nextRow, const QString& dimension = QString());

}  // namespace velmar::test
