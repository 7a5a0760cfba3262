#pragma once

#include <QString>

class QWidget;

namespace velmar {

class TDbConnection;
class TReplaceRecalcThread;

// Numbers the replacement chains of producerId ("0": of every producer) behind a progress
// window with the given caption that disables mainWindow until the run has ended. Returns
// at once; the thread reports a failure, closes the window and deletes itself (its Ended
// signal comes last).
TReplaceRecalcThread* StartReplaceRecalc(QWidget* mainWindow, TDbConnection& connection,
                                         const QString& producerId, const QString& caption);

}  // namespace velmar
