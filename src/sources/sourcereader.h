#pragma once

#include "base/error.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace velmar {

// A supplier file that cannot be read: the text tells the operator why.
class TSourceError : public TError {
public:
    using TError::TError;
};

// One table of a supplier file, read forward only. Cells are text, found by column name.
class TSourceCursor {
public:
    virtual ~TSourceCursor() = default;

    const QStringList& ColumnNames() const { return columns_; }
    // The column of that name, without regard to case; -1 when there is none.
    int ColumnIndex(const QString& name) const;

    // Moves to the next row (the first one on the first call); false after the last.
    // Throws TSourceError when the file turns out broken.
    virtual bool Next() = 0;

    // The current row's cell as a person would read it; "" for an empty or missing cell.
    virtual QString Value(int column) const = 0;
    QString Value(const QString& columnName) const;

    // The next rows, at most count of them, each as wide as the column list was when it
    // was read (the list may widen as rows come).
    QList<QStringList> NextRows(int count);

protected:
    QStringList columns_;
};

// What a provider connection string points at: a workbook, a database, or a directory of
// dBASE or text tables. One subclass per format; Open() picks it from the string.
class TSourceReader {
public:
    virtual ~TSourceReader() = default;

    // "Provider=...;Data Source=...;Extended Properties=...;Persist Security Info=False;"
    // as the file access builds it. Throws TSourceError when the source cannot be opened.
    static std::unique_ptr<TSourceReader> Open(const QString& connectionString);

    // Table names as the loaders store and query them, system tables left out, in the
    // order the file keeps them.
    virtual QStringList TableNames() = 0;

    virtual std::unique_ptr<TSourceCursor> OpenTable(const QString& table) = 0;

    // The number of rows of a table; by default counted with a cursor.
    virtual qint64 RowCount(const QString& table);
    // The number of rows as the file records it, when it does and that is cheaper than
    // counting (RowCount otherwise). What a cursor gives may differ: a load shows it as
    // its progress and keeps it to notice a file that changed before a resume.
    virtual qint64 ExpectedRowCount(const QString& table) { return RowCount(table); }

    // The statements the loaders send (TSourceStatement). Every row of the table is read
    // and counted, whatever the WHERE clause names: a list skips its leading rows and
    // resumes by position in the table, so a filter applied here would shift both; the
    // loader drops an incomplete row itself, by the column that skips empty rows.
    std::unique_ptr<TSourceCursor> Query(const QString& sql);
    qint64 QueryCount(const QString& sql);
    qint64 QueryExpectedCount(const QString& sql);

    // The table named by the statement; throws TSourceError for any other text.
    static QString TableOfStatement(const QString& sql);
};

// "SELECT * FROM [t]" or "SELECT COUNT(*) FROM [t]", optionally followed by
// " WHERE \"c1\" IS NOT NULL AND \"c2\" IS NOT NULL ..." (a quote inside a name doubled).
struct TSourceStatement {
    QString table;
    bool count = false;
    QStringList notNullColumns;  // the columns the WHERE clause names, in its order

    // Throws TSourceError "Неподдерживаемый запрос к файлу: " + sql for any other text.
    static TSourceStatement Parse(const QString& sql);
};

}  // namespace velmar
