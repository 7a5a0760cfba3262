#pragma once

#include "base/fileidentity.h"
#include "base/namedlock.h"

#include <QString>

#include <memory>

namespace velmar {

class TDbConnection;

// One load recorded as a row of upload_sessions, so that a load that died half-way can be
// resumed from the rows already stored in its work table "upload_session_" + id.
// While the object lives it holds the lock named by its GUID, and the server lock
// ServerLockName(GUID) on its connection: that is how other copies of the program, on this
// machine and on others, tell a running load from an interrupted one. The server lock
// belongs to the connection: a connection that is reopened has lost it (the session then
// looks interrupted to other machines, while the local lock still guards this one).
class TSessionHelper {
public:
    // A new session of a list (table "pricelist", "detaillist", ...). The row is written
    // by the first StartAttempt. With the upload queue on, an unattended run may wait here
    // for the other loads of this computer. login: the connection's DBUsername.
    TSessionHelper(TDbConnection& connection, QString login, QString tableName, int listId);
    // A closed session deletes its row and drops its work table; an open one stays for
    // a resume.
    ~TSessionHelper();
    TSessionHelper(const TSessionHelper&) = delete;
    TSessionHelper& operator=(const TSessionHelper&) = delete;

    // The first session of this user and login whose holder is gone, taken over by this
    // process; nullptr when there is none. Sessions that a later committed load of their
    // list superseded are removed on the way: their rows are older than the list.
    static std::unique_ptr<TSessionHelper> FindInterrupted(TDbConnection& connection,
                                                           const QString& login);
    // Removes every superseded session of this user and login whose holder is gone.
    static void DiscardSuperseded(TDbConnection& connection, const QString& login);
    // Adds the columns that tell a session's time and file to the upload_sessions table of
    // a shop laid out before them. Its DDL commits: never inside a load's transaction.
    static void EnsureTable(TDbConnection& connection);

    // Counts an attempt; writes the row the first time.
    void StartAttempt();
    // The row count of the file, stored in the row when first known; a count that
    // differs from an earlier one (of this object or of the interrupted attempt it
    // resumes) raises "Размер ранее загружаемого и текущего прайса не совпадает".
    void SetSize(int rows);
    // Records the file the session reads. False, with nothing recorded, when the session
    // holds rows of another state of the file, or rows of a file it never recorded.
    bool SetFile(const TFileIdentity& file);
    // Whether the file as it is now (size and time) can be the one whose rows the session
    // holds; a session that holds none can always go on.
    bool MayResumeWith(const TFileIdentity& now) const;
    // Drops the rows stored so far and starts over as a new session of the same list.
    void Restart();
    // Writes to the application log that the session goes because its file changed.
    void LogChangedFile(const QString& fileName, const TFileIdentity& now) const;
    // The statement that records `rows` source rows as stored; the inserter runs it after
    // the batch that stores them.
    QString ProgressStatement(int rows);
    // The load ended without an error (done or cancelled): the destructor cleans up.
    void CloseSession();

    // Whether the list record still exists.
    bool ListExists();
    // The list as the resume question names it: kind, data file and table.
    QString Describe();
    // The supplier file of the list, as its data file record names it.
    QString DataFileName();

    // The name of a session's lock on the server (GET_LOCK): at most 64 characters.
    static QString ServerLockName(const QString& guid);

    // This user on this machine: "uid:" + uid + "@" + host name; computed once.
    static QString GetUserSid();

    int Id() const { return id_; }
    const QString& Guid() const { return guid_; }
    int Loaded() const { return loaded_; }
    int Size() const { return size_; }
    int Attempts() const { return attempts_; }
    const QString& TableName() const { return tableName_; }
    int ListId() const { return listId_; }
    const TFileIdentity& File() const { return file_; }
    bool IsClosed() const { return closed_; }

private:
    struct TRow {
        int id = -1;
        QString guid;
        int loaded = 0;
        int size = -1;
        int attempts = 0;
        QString tableName;
        int listId = 0;
        TFileIdentity file;
    };

    // liveLock: held already, named by row.guid; nullptr for a new session.
    TSessionHelper(TDbConnection& connection, QString login, TRow row,
                   std::unique_ptr<TNamedLock> liveLock);
    // The session of the row, its locks taken; nullptr while its holder lives.
    static std::unique_ptr<TSessionHelper> TakeOver(TDbConnection& connection, const QString& login, const TRow& row);
    // Whether a load of the row's list was saved after the session was made.
    static bool IsSuperseded(TDbConnection& connection, const TRow& row);
    // Logs why and closes the session: the destructor removes it.
    void DiscardSupersededOne();
    void JoinUploadQueue();
    void ReleaseServerLock();
    QString ListIdColumn() const;
    void DeleteRowAndTable();
    QPair<QString, QString> FileAndTable();
    static QList<TRow> RowsOf(TDbConnection& connection, const QString& login);

    TDbConnection& connection_;
    QString login_;
    int id_;
    QString guid_;
    int loaded_;
    int size_;
    int attempts_;
    QString tableName_;
    int listId_;
    TFileIdentity file_;
    bool closed_ = false;
    std::unique_ptr<TNamedLock> liveLock_;
    std::unique_ptr<TNamedLock> queueLock_;
};

}  // namespace velmar
