/*
 * Asks after a lost connection whether to reconnect, while a timer runs alongside the question and
 * any reconnection dialogs. When time runs out, the main window is closed and a saved flag records
 * why. TakeAutoCloseNotice reports that flag once on a later run.
 */
#include "db/offerreconnect.h"

#include "base/config.h"
#include "base/operatorprompts.h"

#include <QTimer>

namespace velmar {

void OfferReconnect(const std::function<void()>& selectDatabase,
                    const std::function<void()>& closeMainWindow, int timeoutMs)
{
    bool expired = false;
    QTimer timer;
    timer.setSingleShot(true);
    // expire can be reached twice, from the timer and from a timed-out answer; the expired flag
    // makes the close and the saved flag happen once.
    const auto expire = [&] {
        if (expired)
            return;
        expired = true;
        timer.stop();
        Config().AutoClose = true;
        Config().Save();
        closeMainWindow();
    };
    // The timer goes on while the profile and login dialogs of the reconnection are open.
    QObject::connect(&timer, &QTimer::timeout, expire);
    timer.start(timeoutMs);

    const int answer = ShowMessageBoxTimeout(
        QStringLiteral("Связь с сервером базы данных прервалась!\nПовторить попытку соединения?\n\n"
                       "По истечении 30 секунд сеанс завершится автоматически."),
        QStringLiteral("Velmar 5.4"), mb::YesNo | mb::IconWarning | mb::TaskModal, timeoutMs);
    // A Yes that comes after the timer has fired starts no reconnection, since the window is
    // already closing.
    if (answer == id::TimedOut)
        expire();
    else if (answer == id::Yes && !expired)
        selectDatabase();
    timer.stop();
}

bool TakeAutoCloseNotice()
{
    if (!Config().AutoClose)
        return false;
    Config().AutoClose = false;
    Config().Save();
    return true;
}

QString AutoCloseNoticeText()
{
    return QStringLiteral(
        "Предыдущий сеанс работы был завершен автоматически из-за обрыва соединения.");
}

}  // namespace velmar
