#pragma once

#include "sources/sourcereader.h"

#include <memory>

namespace velmar {

class TXlsxPackage;

// An Excel 2007 workbook (.xlsx, .xlsm), read straight from its zip package: sheets are
// streamed row by row, so memory does not grow with the number of rows (the shared
// strings of the book are held once). Every row is data; the columns are F1, F2, ...
// for the sheet's columns A, B, ...; rows start at the sheet's first row and end at its
// last row holding a value.
class TXlsxReader : public TSourceReader {
public:
    // Throws TSourceError when the file is missing, not a workbook, encrypted or broken.
    explicit TXlsxReader(const QString& path);
    ~TXlsxReader() override;

    // Provider names: "Sheet1$", or 'Price 1$' for a name that is not a plain word.
    QStringList TableNames() override;
    std::unique_ptr<TSourceCursor> OpenTable(const QString& table) override;
    qint64 RowCount(const QString& table) override;
    // The last row of the sheet's recorded used range when it has one (it may count
    // formatted rows without values, or be wrong), else the rows counted.
    qint64 ExpectedRowCount(const QString& table) override;

private:
    std::shared_ptr<TXlsxPackage> package_;
};

// The provider name of a sheet, and the sheet name back from a provider name (quoted or
// not, with or without the final "$").
QString SheetProviderName(const QString& sheet);
QString SheetNameOfProviderName(const QString& table);

// Spreadsheet limits beyond which a workbook is refused as broken or hostile.
namespace xlsxlimits {
// Characters in one cell, as in the spreadsheet programs themselves.
inline constexpr qsizetype kMaxCellChars = 32767;
inline constexpr qint64 kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
// Uncompressed bytes of a part held in memory (book, styles, shared strings), of a sheet
// (streamed), and the compression ratio above which a large part counts as a zip bomb.
inline constexpr qint64 kMaxHeldPart = qint64(512) << 20;
inline constexpr qint64 kMaxSheetPart = qint64(8) << 30;
inline constexpr qint64 kMaxRatio = 1000;
inline constexpr qint64 kRatioCheckFrom = qint64(64) << 20;
}  // namespace xlsxlimits

}  // namespace velmar
