#pragma once

#include <QString>

#include <functional>

namespace velmar {

// After a lost connection: asks the operator whether to reconnect and, on Yes, runs
// selectDatabase (the main window's "Выбор базы данных..."). If the time-out passes first,
// whether the question or the dialogs of the reconnection are still open, the run ends:
// Config().AutoClose is set and saved, and closeMainWindow is called.
void OfferReconnect(const std::function<void()>& selectDatabase,
                    const std::function<void()>& closeMainWindow, int timeoutMs = 30000);

// True once after a run that OfferReconnect ended: clears and saves Config().AutoClose.
bool TakeAutoCloseNotice();
QString AutoCloseNoticeText();

}  // namespace velmar
