#pragma once

#include "base/namedlock.h"
#include "base/runcontext.h"

#include <QString>

#include <memory>

namespace velmar {

// Values the start-up sets for the whole run.
struct TAppGlobals {
    bool IsDebugMode = false;      // "/NOTEMPORARY" on the command line
    QString TmpDir;                // the instance temporary directory, ending in "/"
    int DeletePriceRawLimit = -1;  // ini [upload] DELETE_PRICE_RAW_LIMIT
    int SelectDBDlgRes = 0;        // the profile dialog's result (1 = OK)
    std::unique_ptr<TRunContext> automation;
    // Held while TmpDir exists, so that no other copy takes it for abandoned.
    std::unique_ptr<TNamedLock> tmpDirMark;
};

TAppGlobals& App();

// The lock a run holds while its instance directory of that name exists; a directory
// whose lock nobody holds belongs to a run that died and goes at the next start.
QString TempDirLockName(const QString& directoryName);

// Marks the instance directory, then makes it: the working copies of supplier files lie in
// it, inside a directory every user can list, so only its owner may enter it.
bool MakeTmpDir(const QString& path);

// TmpDir as it must be: made again, private and marked, when something removed it while the
// program ran (the system's cleaning of old files in /tmp does so to a program left running
// for days). False when there is none or it cannot be made.
bool EnsureTmpDir();

}  // namespace velmar
