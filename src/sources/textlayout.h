#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace velmar {

// What a typed column of a delimited file holds (the text driver's "ColN=name type").
enum class TTextColumnType { Text, Integer, Number, Date, Boolean };

struct TTextColumn {
    QString name;  // empty: the header's name, or F<n>
    TTextColumnType type = TTextColumnType::Text;
};

// How one delimited file is laid out: its section of the directory's "schema.ini".
struct TTextLayout {
    char delimiter = ',';
    char quote = '"';       // 0: fields are never quoted
    bool header = true;     // the first line names the columns
    QByteArray codec = "windows-1251";
    // Rows after the header that decide the width of the column list; 0: the whole
    // file; -1: not given (25 rows below a header, the whole file without one).
    int maxScanRows = -1;
    QList<TTextColumn> columns;  // Col1, Col2, ... in order; a gap is an untyped column
    QChar decimalSymbol = QLatin1Char('.');
    QString dateTimeFormat;      // the driver's tokens: d, m (month), y, h, n (minute), s

    bool Utf8() const { return codec == "UTF-8"; }
    // The rows to scan for the width of the column list; 0 for the whole file.
    int RowsToScan() const { return maxScanRows >= 0 ? maxScanRows : header ? 25 : 0; }
};

// The layout of fileName from its section in a "schema.ini": Format=TabDelimited,
// CSVDelimited or Delimited(c); ColNameHeader=True/False; CharacterSet=ANSI, OEM or a
// code page number (1251, 866, 65001, ...); TextDelimiter=c or "none"; MaxScanRows;
// ColN=name [type]; DecimalSymbol; DateTimeFormat. A file without a section is
// comma-delimited Windows-1251 with a header; keys it does not know are ignored.
TTextLayout TextLayoutOf(const QString& schemaIniPath, const QString& fileName);

// A cell of a typed column as the driver gives it: a number with a dot, a date as
// "yyyy-MM-dd[ hh:mm:ss]", True/False; a cell that is not of the column's type is empty.
QString TypedCellValue(const QString& cell, TTextColumnType type, const TTextLayout& layout);

}  // namespace velmar
