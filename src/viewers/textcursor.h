#pragma once

#include "app/dbconnection.h"

#include <QString>
#include <QStringList>

namespace velmar {

// A read-only, forward-only query on a connection of its own whose values are the texts
// the server sends (a DECIMAL keeps its scale, "12.50"; a DATE stays "2024-03-01"). With a
// connection string that asks the driver not to cache results, rows come off the network
// as they are read, so a result of any size takes little memory.
class TTextCursor {
public:
    TTextCursor();
    ~TTextCursor();
    TTextCursor(const TTextCursor&) = delete;
    TTextCursor& operator=(const TTextCursor&) = delete;

    void Open(const QString& connectionString);  // throws TDbError
    void Execute(const QString& sql);            // throws TDbError
    const QStringList& ColumnNames() const { return columns_; }
    // The next row's values (NULL as a null QString); false after the last.
    bool Next(QStringList& values);  // throws TDbError
    void Close();

private:
    void* env_ = nullptr;
    void* dbc_ = nullptr;
    void* stmt_ = nullptr;
    QStringList columns_;
};

}  // namespace velmar
