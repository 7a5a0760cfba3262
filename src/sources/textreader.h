#pragma once

#include "sources/sourcereader.h"

namespace velmar {

// How one delimited file is laid out: its section of the directory's "schema.ini".
struct TTextLayout {
    char delimiter = ',';
    char quote = '"';       // 0: fields are never quoted
    bool header = true;     // the first line names the columns
    bool oem = false;       // DOS code page 866 instead of Windows-1251
};

// The layout of fileName from its section in a "schema.ini": Format=TabDelimited,
// CSVDelimited or Delimited(c); ColNameHeader=True/False; CharacterSet=ANSI/OEM;
// TextDelimiter=c or "none". A file without a section is comma-delimited with a header.
TTextLayout TextLayoutOf(const QString& schemaIniPath, const QString& fileName);

// A directory of delimited text files (.csv, .txt), each file a table named by its file
// name, laid out as the directory's "schema.ini" says. The first line names the columns
// (an unnamed or repeated column is F1, F2, ... by its position); quoted fields may hold
// delimiters, doubled quotes and line breaks; blank lines are skipped.
class TTextReader : public TSourceReader {
public:
    // Throws TSourceError when the directory does not exist.
    explicit TTextReader(const QString& directory);

    QStringList TableNames() override;
    std::unique_ptr<TSourceCursor> OpenTable(const QString& table) override;
    qint64 RowCount(const QString& table) override;

    // Characters in one field; a longer one is refused (most often a quote left open).
    static constexpr qsizetype kMaxFieldChars = 32767;

private:
    QString PathOfTable(const QString& table) const;

    QString directory_;
};

}  // namespace velmar
