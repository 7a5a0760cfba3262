#pragma once

#include "db/serverlock.h"

namespace velmar {

// Two numbering runs on one database at the same moment would both read the largest chain
// number and hand the same new number to two different chains. This named lock of the
// server, one per database, keeps them apart (a replacement load that wants its new rows
// numbered after it can take it as well): the connection holds it, so every copy on that
// database sees it, and the server drops it when the connection goes.
class TReplaceRecalcLock : public TServerLock {
public:
    explicit TReplaceRecalcLock(TDbConnection& connection) : TServerLock(connection, Kind()) {}

    static QString LockSql() { return TServerLock::LockSql(Kind()); }
    static QString BusyText() { return Kind().busy; }

private:
    static const TServerLockKind& Kind();
};

}  // namespace velmar
