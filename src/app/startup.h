#pragma once

#include "app/automatize.h"
#include "app/namedlock.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace velmar {

class TUploadsLogger;

// Values the start-up sets for the whole run.
struct TAppGlobals {
    // Out of line: the upload log belongs to the loading engine, above this layer.
    TAppGlobals();
    ~TAppGlobals();
    TAppGlobals(TAppGlobals&&) noexcept;
    TAppGlobals& operator=(TAppGlobals&&) noexcept;


    bool IsDebugMode = false;      // "/NOTEMPORARY" on the command line
    QString TmpDir;                // the instance temporary directory, ending in "/"
    int DeletePriceRawLimit = -1;  // ini [upload] DELETE_PRICE_RAW_LIMIT
    int SelectDBDlgRes = 0;        // the profile dialog's result (1 = OK)
    std::unique_ptr<Automatize> automation;
    std::unique_ptr<TUploadsLogger> uploadsLogger;
    // Held while TmpDir exists, so that no other copy takes it for abandoned.
    std::unique_ptr<TNamedLock> tmpDirMark;
};
TAppGlobals& App();

// TmpDir as it must be: made again, private and marked, when something removed it while the
// program ran (the system's cleaning of old files in /tmp does so to a program left running
// for days). False when there is none or it cannot be made.
bool EnsureTmpDir();

// The start of a run up to the first window, and its end. The desktop program and the
// headless loader both run it; the windows in between are theirs.
class TAppStartup {
public:
    enum class Outcome {
        Continue,  // go on with the profile dialog
        ShowHelp,  // the parameters are wrong: show HelpText and end, nothing else
        Failed,    // reported already; end with Finish()
    };

    explicit TAppStartup(const QStringList& arguments);
    ~TAppStartup();

    Outcome Start();

    // Removes the temporary directory and, unless told otherwise, logs the end of the run.
    void Finish(bool logEnd = true);

    // The lock a run holds while its instance directory of that name exists; a directory
    // whose lock nobody holds belongs to a run that died and goes at the next start.
    static QString TempDirLockName(const QString& directoryName);

private:
    // Instance directories of runs that died: their working copies of supplier files.
    static void RemoveAbandonedTempDirs(const QString& tempPath);

    QStringList arguments_;
    TNamedLock runningMark_;
    bool finished_ = false;
};

}  // namespace velmar
