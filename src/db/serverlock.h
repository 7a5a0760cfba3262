#pragma once

#include <QString>

namespace velmar {

class TDbConnection;

// What one kind of server lock is called and how it is reported.
struct TServerLockKind {
    QString prefix;   // of the lock's name, "velmar_producer_merge_"
    QString heading;  // of its log lines
    QString busy;     // the operator's text when another connection holds it
    QString refused;  // the error when the server gives no answer
};

// A named lock of the server, one per database, held by the connection: every copy of the
// program on that database sees it, and the server drops it when the connection goes.
// Taken again on the same connection it nests.
class TServerLock {
public:
    // Takes the lock without waiting; throws TError(kind.busy) when another connection
    // holds it, TDbError when the server fails.
    TServerLock(TDbConnection& connection, TServerLockKind kind);
    // Releases the lock; a failure is logged and otherwise ignored.
    ~TServerLock();
    TServerLock(const TServerLock&) = delete;
    TServerLock& operator=(const TServerLock&) = delete;

    static QString LockSql(const TServerLockKind& kind);

private:
    TDbConnection& connection_;
    TServerLockKind kind_;
};

}  // namespace velmar
