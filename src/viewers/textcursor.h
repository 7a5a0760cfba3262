#pragma once

#include "db/dbconnection.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace velmar {

// The attributes of an ODBC connection string by upper-case name, braced values unwrapped
// ("{a;b}}c}" is "a;b}c").
QMap<QString, QString> OdbcAttributes(const QString& connectionString);

// A read-only query on a connection of its own whose rows come off the network as they are
// read, so a result of any size takes little memory, and whose values are the texts the
// server sends (a DECIMAL keeps its scale, "12.50"; a DATE stays "2024-03-01"). The
// server's client library is used directly: the Debian ODBC driver reads a whole result
// before it hands over the first row.
class TTextCursor {
public:
    TTextCursor();
    ~TTextCursor();
    TTextCursor(const TTextCursor&) = delete;
    TTextCursor& operator=(const TTextCursor&) = delete;

    // The server, port, database and account of the session's connection string; the
    // session is read-only. Throws TDbError.
    void Open(const QString& connectionString);
    void Execute(const QString& sql);  // throws TDbError
    const QStringList& ColumnNames() const { return columns_; }
    // The next row's values (NULL as a null QString); false after the last.
    bool Next(QStringList& values);  // throws TDbError
    void Close();

private:
    struct TImpl;
    TImpl* impl_ = nullptr;
    QStringList columns_;
};

}  // namespace velmar
