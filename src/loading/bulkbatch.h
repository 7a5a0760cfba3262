#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace velmar {

// The rows of one LOAD DATA LOCAL INFILE into the work table, in the server's escaped
// text format (fields ended by TAB, rows by LF, "\N" for NULL, UTF-8). Rows come as the
// SQL literals of an INSERT tuple and are stored exactly as that INSERT would store them:
// a quoted string arrives with its bytes, a number as its text, and a number divided on
// the server ("ROUND( n / d, 3 )") is divided by the statement's SET clause.
class TBulkBatch {
public:
    // A batch goes to the inserter when it holds this many rows or characters, whichever
    // comes first: big enough that a statement's round trip and commit do not count, small
    // enough that the queue's batches keep memory flat.
    static constexpr int MaxRows = 20000;
    static constexpr qsizetype MaxChars = qsizetype(2) << 20;

    // columns: the work-table columns in the order of a row's values; divisors: for each
    // column the divisor of its numbers (TSelCol::DivisorText), empty when stored as read.
    TBulkBatch(QString tableName, QStringList columns, QStringList divisors);

    // The statement that loads the file at path into the work table.
    QString Statement(const QString& path) const;

    // One row: the values of TListData::BuildValues. Throws TError for a value that is
    // none of the literal forms the tuples use.
    void Append(const QStringList& values);
    int RowCount() const { return rows_; }
    bool IsEmpty() const { return rows_ == 0; }
    // Full, or the source is exhausted and something is left.
    bool IsDue(bool sourceExhausted) const;
    // The file's bytes; the batch starts empty again.
    QByteArray Take();

    // Appends the field of one SQL literal to a row.
    static void AppendField(QString& row, QStringView literal);

private:
    QString tableName_;
    QStringList columns_;
    QStringList divisors_;
    QString text_;
    int rows_ = 0;
};

// Writes the bytes to path, readable and writable by the owner only (an existing file is
// truncated; a symlink is refused). Throws TError.
void WriteBulkFile(const QString& path, const QByteArray& bytes);

}  // namespace velmar
