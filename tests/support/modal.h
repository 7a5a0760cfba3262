#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace velmar::test {

// Acts once on the next modal dialog of type T when its exec has shown it (the
// dictionaries run their dialogs modally). The watch ends with the returned timer, so a
// dialog that never shows leaves nothing behind to act on a later test's dialog.
template <typename T>
[[nodiscard]] std::unique_ptr<QTimer> WhenShown(std::function<void(T*)> act)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            t->stop();
            QPointer<T> shown = dialog;
            act(dialog);
            // A check that failed inside act returned early: close what it left open.
            if (shown && shown->isVisible())
                shown->reject();
        }
    });
    timer->start();
    return timer;
}

}  // namespace velmar::test
