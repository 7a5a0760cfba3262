#pragma once

#include "sources/sourcereader.h"

namespace velmar {

// A directory of dBASE III/IV tables: every .dbf file in it is a table, named by its file
// name ("PRICE.DBF"). Records are read one at a time, deleted ones skipped; the field
// names are the column names; text is decoded in the code page of the table's language
// driver (cp866 or cp1251); memo fields come from the .dbt file beside the table, or the
// .fpt file beside a FoxPro table.
class TDbfReader : public TSourceReader {
public:
    // Throws TSourceError when the directory does not exist.
    explicit TDbfReader(const QString& directory);

    QStringList TableNames() override;
    std::unique_ptr<TSourceCursor> OpenTable(const QString& table) override;
    qint64 RowCount(const QString& table) override;

private:
    QString TablePath(const QString& table) const;

    QString directory_;
};

}  // namespace velmar
