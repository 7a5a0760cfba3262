/*
 * Shows the format dialog on the thread that owns this chooser: called there, it runs at once;
 * called from another thread, the call is queued to the owner and the caller blocks until the
 * dialog returns its index.
 */
#include "sources/ui/qttextformatchooser.h"

#include "sources/ui/txtformatdialog.h"

#include <QApplication>
#include <QThread>

namespace velmar {

int QtTextFormatChooser::ChooseTextFormat(const QStringList& formats, int proposed, int selfCloseMs)
{
    if (QThread::currentThread() == thread())
        return ShowInThisThread(formats, proposed, selfCloseMs);
    int chosen = proposed;
    // The blocking connection keeps this frame alive until the lambda has run, so capturing the
    // locals by reference is sound.
    QMetaObject::invokeMethod(
        this, [&] { chosen = ShowInThisThread(formats, proposed, selfCloseMs); }, Qt::BlockingQueuedConnection);
    return chosen;
}

int QtTextFormatChooser::ShowInThisThread(const QStringList& formats, int proposed, int selfCloseMs)
{
    TfrmTxtFormat dialog(formats, proposed, QApplication::activeWindow());
    if (selfCloseMs > 0)
        dialog.CloseAfter(selfCloseMs);
    dialog.exec();
    return dialog.ChosenIndex();
}

}  // namespace velmar
