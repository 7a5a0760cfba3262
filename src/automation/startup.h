#pragma once

#include "base/namedlock.h"

#include <QString>
#include <QStringList>

namespace velmar {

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

private:
    // Instance directories of runs that died: their working copies of supplier files.
    static void RemoveAbandonedTempDirs(const QString& tempPath);

    QStringList arguments_;
    TNamedLock runningMark_;
    bool finished_ = false;
};

}  // namespace velmar
