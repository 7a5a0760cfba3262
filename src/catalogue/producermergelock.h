#pragma once

#include "db/serverlock.h"

namespace velmar {

// Two copies of the program merging producers on one database at the same moment would
// rewrite the same parts, crosses and producer rows and wait on each other's locks half-way
// through (or fold a producer the other has just deleted). This named lock of the server,
// one per database, keeps them apart: it is held by the connection, so every copy on that
// database sees it and the server drops it when the connection goes. Taken again on the
// same connection it nests.
class TProducerMergeLock : public TServerLock {
public:
    explicit TProducerMergeLock(TDbConnection& connection) : TServerLock(connection, Kind()) {}

    static QString LockSql() { return TServerLock::LockSql(Kind()); }
    static QString BusyText() { return Kind().busy; }

private:
    static const TServerLockKind& Kind();
};

}  // namespace velmar
