#pragma once

#include "sources/sourcereader.h"

namespace velmar {

// An Excel 97-2003 workbook (.xls, BIFF8 and the older BIFF versions with their code
// pages), read through FreeXL with the cell rules of the Excel 2007 reader: every row
// is data, the columns are F1, F2, ... for the sheet's columns A, B, ..., rows start at
// the sheet's first row and end at its last row holding a value. FreeXL runs in a child
// process (it is not safe against crafted files); a table is read whole, which the
// format's 65,536 rows a sheet keep small.
class TXlsReader : public TSourceReader {
public:
    // Throws TSourceError when the file is missing, not a workbook, encrypted or broken.
    explicit TXlsReader(const QString& path);

    QStringList TableNames() override;
    std::unique_ptr<TSourceCursor> OpenTable(const QString& table) override;
    qint64 RowCount(const QString& table) override;

private:
    QString path_;
    QStringList sheets_;
};

}  // namespace velmar
