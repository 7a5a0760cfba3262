#pragma once

#include "sources/sourcereader.h"
#include "sources/textlayout.h"

namespace velmar {

// A directory of delimited text files (.csv, .txt), each file a table named by its file
// name, laid out as the directory's "schema.ini" says. The first line names the columns
// (an unnamed or repeated column is F1, F2, ... by its position); the rows may be wider
// than that line (a title above the real header): the column list is as wide as the
// widest row scanned, and widens when a later row is wider still, the columns beyond the
// header named by their position. Quoted fields may hold delimiters, doubled quotes and
// line breaks; blank lines are skipped.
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
