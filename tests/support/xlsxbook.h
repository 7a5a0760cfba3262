#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace velmar::test {

// Writes a workbook of one sheet the way a spreadsheet program would: the rows come one at
// a time from nextRow (false when there are no more), so a million rows take no memory.
// Cells that are plain numbers are written as numbers, the rest as inline strings, or as
// shared strings (each in an item of its own) when sharedStrings is set.
// dimension: the sheet's recorded used range ("A1:E1001"); none when empty.
void WriteXlsxBook(const QString& path, const QString& sheetName,
                   const std::function<bool(QStringList& cells)>& nextRow, const QString& dimension = QString(),
                   bool sharedStrings = false);

// A workbook of one sheet: the header row, then rows data rows from row(1) to row(rows),
// with the used range recorded as a spreadsheet program does.
void WriteXlsxTable(const QString& path, const QString& sheetName, const QStringList& header, int rows,
                    const std::function<QStringList(int)>& row);

// A small workbook of one sheet holding these rows, with that recorded used range.
void WriteXlsxRows(const QString& path, const QString& sheetName, const QList<QStringList>& rows,
                   const QString& dimension);

}  // namespace velmar::test
