#pragma once

#include "sources/sourcereader.h"

#include <memory>

namespace velmar {

class TXlsBook;

// An Excel 97-2003 workbook (.xls: BIFF8, and BIFF5 of Excel 5.0/95 with its code page)
// with the cell rules of the Excel 2007 reader: every row is data, the columns are F1,
// F2, ... for the sheet's columns A, B, ..., rows start at the sheet's first row and end
// at its last row holding a value. Formula cells give the result the book keeps for
// them. Worksheets are the tables (hidden ones too); charts and macro sheets are not.
// The book's shared strings and formats are read once; a sheet is read row by row from
// the file.
class TXlsReader : public TSourceReader {
public:
    // Throws TSourceError when the file is missing, not a workbook, encrypted or broken.
    explicit TXlsReader(const QString& path);
    ~TXlsReader() override;

    QStringList TableNames() override;
    std::unique_ptr<TSourceCursor> OpenTable(const QString& table) override;
    qint64 RowCount(const QString& table) override;

private:
    std::shared_ptr<const TXlsBook> book_;
};

}  // namespace velmar
