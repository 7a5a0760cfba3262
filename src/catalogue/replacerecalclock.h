#pragma once

#include <QString>

namespace velmar {

class TDbConnection;

// Two numbering runs on one database at the same moment would both read the largest chain
// number and hand the same new number to two different chains. This named lock of the
// server, one per database, keeps them apart (a replacement load that wants its new rows
// numbered after it can take it as well): the connection holds it, so every copy on that
// database sees it, and the server drops it when the connection goes.
class TReplaceRecalcLock {
public:
    // Takes the lock without waiting; throws TError(BusyText()) when another connection
    // holds it, TDbError when the server fails.
    explicit TReplaceRecalcLock(TDbConnection& connection);
    // Releases the lock; a failure is logged and otherwise ignored (the lock goes with
    // the connection anyway).
    ~TReplaceRecalcLock();
    TReplaceRecalcLock(const TReplaceRecalcLock&) = delete;
    TReplaceRecalcLock& operator=(const TReplaceRecalcLock&) = delete;

    static QString LockSql();
    static QString BusyText();

private:
    TDbConnection& connection_;
};

}  // namespace velmar
