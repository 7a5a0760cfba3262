/*
 * Routes every operator question through one process-wide IOperatorPrompts: the installed one when
 * set, else a static HeadlessPrompts. ShowMessageBoxTimeout, ShowErrorBox and ShowUnhandledError
 * all end in OperatorPrompts().MessageBox, and the default AskLogin answers from the automation
 * context.
 */
#include "base/operatorprompts.h"

#include "base/appglobals.h"
#include "base/applog.h"
#include "base/version.h"

#include <QAtomicPointer>
#include <QTextStream>

namespace velmar {

namespace {

HeadlessPrompts headless;
QAtomicPointer<IOperatorPrompts> installed;

}  // namespace

IOperatorPrompts& OperatorPrompts()
{
    // This acquire load pairs with the release store in SetOperatorPrompts, so prompts installed
    // on another thread are seen fully built.
    IOperatorPrompts* p = installed.loadAcquire();
    return p ? *p : headless;
}

void SetOperatorPrompts(IOperatorPrompts* prompts)
{
    installed.storeRelease(prompts);
}

bool IOperatorPrompts::AskLogin(QString* user, QString* password)
{
    const TRunContext* automation = App().automation.get();
    // Without an automation context or its connection there is no answer, and the caller takes the
    // login as cancelled.
    if (!automation || !automation->HasConnection())
        return false;
    if (!TRunContext::IsGiven(automation->login) || !TRunContext::IsGiven(automation->password))
        return false;
    *user = automation->login;
    *password = automation->password;
    return true;
}

int HeadlessPrompts::DefaultButton(unsigned flags)
{
    const unsigned buttons = flags & mb::ButtonsMask;
    // Only the default-button bits are compared. With YesNoCancel and DefButton3 (0x203), third is
    // 1 and the answer is id::Cancel; with no DefButton flag, the first button wins.
    const int second = (flags & mb::DefaultMask) == mb::DefButton2;
    const int third = (flags & mb::DefaultMask) == mb::DefButton3;
    switch (buttons) {
    case mb::OkCancel:
        return second ? id::Cancel : id::Ok;
    case mb::YesNo:
        return second ? id::No : id::Yes;
    case mb::YesNoCancel:
        return third ? id::Cancel : second ? id::No : id::Yes;
    case mb::RetryCancel:
        return second ? id::Cancel : id::Retry;
    default:
        return id::Ok;
    }
}

int HeadlessPrompts::MessageBox(const QString& text, const QString& caption, unsigned flags,
                                int timeoutMs)
{
    // A box with a time-out is answered at once as timed out, never with its default button.
    const int answer = timeoutMs > 0 ? id::TimedOut : DefaultButton(flags);
    QTextStream(stderr) << caption << ": " << text << " [" << answer << "]\n";
    return answer;
}

int ShowMessageBoxTimeout(const QString& text, const QString& caption, unsigned flags,
                          int timeoutMs)
{
    return OperatorPrompts().MessageBox(text, caption, flags, timeoutMs);
}

void ShowErrorBox(const QString& titlePrefix, const QString& text, bool unattended, ErrorIcon icon)
{
    const QString title = titlePrefix + VersionLine();
    WriteAppLog(title, text);
    const unsigned flags = mb::SetForeground | mb::TaskModal |
                           (icon == ErrorIcon::Error ? mb::IconError : mb::IconWarning);
    // Unattended boxes close themselves after 20000 ms; 0 lets an attended box wait.
    OperatorPrompts().MessageBox(text, title, flags, unattended ? 20000 : 0);
}

void ShowUnhandledError(const std::exception& e)
{
    OperatorPrompts().MessageBox(QString::fromUtf8(e.what()), QStringLiteral("Velmar"),
                                 mb::Ok | mb::IconError, 0);
}

}  // namespace velmar
