#pragma once

#include "base/error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace soci {
class session;
class row;
template <typename T>
class rowset;
}  // namespace soci

namespace velmar {

// A statement the server refused, or a connection that failed: the driver's text.
class TDbError : public TError {
public:
    using TError::TError;
};

// The rows of one query, read forward only (the server hands them over as they are read).
// Columns are found by name without regard to case; every reader turns NULL into the
// type's empty value, IsNull tells them apart.
class TDbQuery {
public:
    TDbQuery(TDbQuery&&) noexcept;
    TDbQuery& operator=(TDbQuery&&) noexcept;
    ~TDbQuery();

    // Moves to the next row (the first one on the first call); false after the last.
    bool Next();

    int ColumnCount() const;
    const QStringList& ColumnNames() const { return columns_; }
    int ColumnIndex(const QString& name) const;  // -1 when there is none

    bool IsNull(int column) const;
    QString Text(int column) const;
    qint64 Int(int column) const;
    double Double(int column) const;
    QDateTime DateTime(int column) const;

    bool IsNull(const QString& column) const { return IsNull(Checked(column)); }
    QString Text(const QString& column) const { return Text(Checked(column)); }
    qint64 Int(const QString& column) const { return Int(Checked(column)); }
    double Double(const QString& column) const { return Double(Checked(column)); }
    QDateTime DateTime(const QString& column) const { return DateTime(Checked(column)); }

private:
    friend class TDbConnection;
    struct Cursor;
    explicit TDbQuery(std::unique_ptr<Cursor> cursor);
    int Checked(const QString& column) const;
    const soci::row& Row() const;

    std::unique_ptr<Cursor> cursor_;
    QStringList columns_;
};

// One connection to the shop's server over ODBC. Statements are plain text; values from
// outside reach them through SqlQuote only.
//
// One thread uses it at a time: the one that opened it, or a worker that took it over with
// TWorkerUse for its run. A statement from any other thread is refused with TDbError before
// it reaches the wire, where it would interleave with the user's statements and results.
class TDbConnection {
public:
    TDbConnection();
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    void Open(const QString& connectionString);  // throws TDbError
    void Close();
    bool IsOpen() const;

    // Runs a statement that returns no rows; the number of rows it affected.
    qint64 Execute(const QString& sql);
    TDbQuery Query(const QString& sql);
    // The first column of the first row; nullopt for no row or NULL.
    std::optional<QString> QueryValue(const QString& sql);
    // The columns of a table of the default database, in their order; none when it is missing.
    QStringList ColumnNames(const QString& table);

    void BeginTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return inTransaction_; }

    // Whether the server ends an open transaction before it runs the statement (DDL on
    // ordinary tables, TRUNCATE, LOCK TABLES, "SET AUTOCOMMIT=1" ...). While a transaction
    // is open such a statement is refused, so that a rollback always undoes everything.
    static bool CommitsImplicitly(QStringView sql);

    // Lets statements that commit implicitly through while it lives: the shop's own
    // templates run as their authors wrote them.
    class TImplicitCommitAllowed {
    public:
        explicit TImplicitCommitAllowed(TDbConnection& connection) : connection_(connection)
        {
            ++connection_.implicitCommitsAllowed_;
        }
        ~TImplicitCommitAllowed() { --connection_.implicitCommitsAllowed_; }
        TImplicitCommitAllowed(const TImplicitCommitAllowed&) = delete;
        TImplicitCommitAllowed& operator=(const TImplicitCommitAllowed&) = delete;

    private:
        TDbConnection& connection_;
    };

    // Whether a thread other than this one has the connection now (a worker's run).
    bool HeldByAnotherThread() const;

    // The worker that holds it uses the connection until it ends; the thread that used it
    // before gets it back then.
    class TWorkerUse {
    public:
        explicit TWorkerUse(TDbConnection& connection)
            : connection_(connection), previous_(connection.user_.exchange(std::this_thread::get_id()))
        {
        }
        ~TWorkerUse() { connection_.user_.store(previous_); }
        TWorkerUse(const TWorkerUse&) = delete;
        TWorkerUse& operator=(const TWorkerUse&) = delete;

    private:
        TDbConnection& connection_;
        std::thread::id previous_;
    };

    soci::session& Session();

private:
    void CheckUser() const;
    void CheckTransactionKept(const QString& sql) const;

    std::unique_ptr<soci::session> session_;
    bool inTransaction_ = false;
    std::atomic<int> implicitCommitsAllowed_{0};
    std::atomic<std::thread::id> user_{};  // none: not opened yet
};

}  // namespace velmar
