/*
 * Shows operator message boxes and the login dialog for the IOperatorPrompts interface, always on
 * the thread that owns this object. Each public call checks the current thread: on the owner
 * thread it runs the dialog directly, and otherwise it queues the work there and blocks until the
 * answer is written back. The flags word is decoded into buttons, icon, default button and
 * stay-on-top, and a positive time-out closes the box with an answer of its own.
 */
#include "widgets/qtoperatorprompts.h"

#include "widgets/logindialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace velmar {

namespace {

// Pairs a Qt button with the answer code the caller receives when that button is clicked.
struct ButtonSpec {
    QMessageBox::StandardButton button;
    int answer;
};

// Any button combination not listed falls back to a single Ok.
QList<ButtonSpec> ButtonsFor(unsigned flags)
{
    switch (flags & mb::ButtonsMask) {
    case mb::OkCancel:
        return {{QMessageBox::Ok, id::Ok}, {QMessageBox::Cancel, id::Cancel}};
    case mb::YesNoCancel:
        return {{QMessageBox::Yes, id::Yes}, {QMessageBox::No, id::No}, {QMessageBox::Cancel, id::Cancel}};
    case mb::YesNo:
        return {{QMessageBox::Yes, id::Yes}, {QMessageBox::No, id::No}};
    case mb::RetryCancel:
        return {{QMessageBox::Retry, id::Retry}, {QMessageBox::Cancel, id::Cancel}};
    default:
        return {{QMessageBox::Ok, id::Ok}};
    }
}

QMessageBox::Icon IconFor(unsigned flags)
{
    switch (flags & mb::IconMask) {
    case mb::IconError:
        return QMessageBox::Critical;
    case mb::IconQuestion:
        return QMessageBox::Question;
    case mb::IconWarning:
        return QMessageBox::Warning;
    case mb::IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

}  // namespace

// The direct path is needed because a blocking queued call into the caller's own thread would
// deadlock.
int QtOperatorPrompts::MessageBox(const QString& text, const QString& caption, unsigned flags,
                                  int timeoutMs)
{
    if (QThread::currentThread() == thread())
        return ShowInThisThread(text, caption, flags, timeoutMs);
    int answer = 0;
    // The lambda captures locals by reference; they stay alive because this thread waits until the
    // lambda has run.
    QMetaObject::invokeMethod(
        this, [&] { answer = ShowInThisThread(text, caption, flags, timeoutMs); },
        Qt::BlockingQueuedConnection);
    return answer;
}

bool QtOperatorPrompts::AskLogin(QString* user, QString* password)
{
    if (QThread::currentThread() == thread())
        return AskLoginInThisThread(user, password);
    bool confirmed = false;
    QMetaObject::invokeMethod(
        this, [&] { confirmed = AskLoginInThisThread(user, password); }, Qt::BlockingQueuedConnection);
    return confirmed;
}

// The user name is written back whether or not the dialog was accepted, the password only on
// acceptance.
bool QtOperatorPrompts::AskLoginInThisThread(QString* user, QString* password)
{
    TfrmLogin dialog(QApplication::activeWindow());
    dialog.SetUserName(*user);
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    *user = dialog.UserName();
    if (confirmed)
        *password = dialog.Password();
    return confirmed;
}

int QtOperatorPrompts::ShowInThisThread(const QString& text, const QString& caption,
                                        unsigned flags, int timeoutMs)
{
    QMessageBox box(IconFor(flags), caption, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    const QList<ButtonSpec> buttons = ButtonsFor(flags);
    for (const ButtonSpec& b : buttons)
        box.addButton(b.button);
    // The default-button number sits in the bits from 8 up and is clamped to the last button:
    // number 2 with Ok/Cancel gives min(2, 1) = 1, which is Cancel.
    const int defaultIndex = qMin<int>((flags & mb::DefaultMask) >> 8, buttons.size() - 1);
    box.setDefaultButton(buttons[defaultIndex].button);
    if (flags & mb::SetForeground)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);

    // Tells a timer close apart from a button or Escape close, both of which also end exec().
    bool timedOut = false;
    QTimer timer;
    if (timeoutMs > 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &box, [&] {
            timedOut = true;
            // The timer fires inside the nested event loop of exec(), and done() ends that loop.
            box.done(QMessageBox::NoButton);
        });
        timer.start(timeoutMs);
    }
    box.exec();
    // Checked before the clicked button, so a time-out never maps to any button's answer.
    if (timedOut)
        return id::TimedOut;
    const auto clicked = box.standardButton(box.clickedButton());
    for (const ButtonSpec& b : buttons) {
        if (b.button == clicked)
            return b.answer;
    }
    // Closed without a button (Escape, the window's close): the last button's answer.
    return buttons.back().answer;
}

}  // namespace velmar
