#pragma once

#include <QString>

namespace velmar {

class TDbConnection;

// Two copies of the program merging producers on one database at the same moment would
// rewrite the same parts, crosses and producer rows and wait on each other's locks half-way
// through (or fold a producer the other has just deleted). This named lock of the server,
// one per database, keeps them apart: it is held by the connection, so every copy on that
// database sees it and the server drops it when the connection goes. Taken again on the
// same connection it nests.
class TProducerMergeLock {
public:
    // Takes the lock without waiting; throws TError(BusyText()) when another connection
    // holds it, TDbError when the server fails.
    explicit TProducerMergeLock(TDbConnection& connection);
    // Releases the lock; a failure is logged and otherwise ignored (the lock goes with
    // the connection anyway).
    ~TProducerMergeLock();
    TProducerMergeLock(const TProducerMergeLock&) = delete;
    TProducerMergeLock& operator=(const TProducerMergeLock&) = delete;

    static QString LockSql();
    static QString BusyText();

private:
    TDbConnection& connection_;
};

}  // namespace velmar
