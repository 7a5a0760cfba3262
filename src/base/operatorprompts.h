#pragma once

#include <QString>

#include <exception>

namespace velmar {

// Message box flags and answers, with the values the rest of the program speaks in.
namespace mb {
inline constexpr unsigned Ok = 0x0;
inline constexpr unsigned OkCancel = 0x1;
inline constexpr unsigned YesNoCancel = 0x3;
inline constexpr unsigned YesNo = 0x4;
inline constexpr unsigned RetryCancel = 0x5;
inline constexpr unsigned IconError = 0x10;
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconWarning = 0x30;
inline constexpr unsigned IconInformation = 0x40;
inline constexpr unsigned DefButton2 = 0x100;
inline constexpr unsigned DefButton3 = 0x200;
inline constexpr unsigned TaskModal = 0x2000;
inline constexpr unsigned SetForeground = 0x10000;
inline constexpr unsigned ButtonsMask = 0xF;
inline constexpr unsigned IconMask = 0xF0;
inline constexpr unsigned DefaultMask = 0xF00;
}  // namespace mb

namespace id {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Retry = 4;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
inline constexpr int TimedOut = 32000;
}  // namespace id

// Where the engine asks the operator. The desktop program installs real dialogs; headless
// runs and tests install answers that never wait for a person. Calls may come from any
// thread; an implementation with windows hands them to the main thread.
class IOperatorPrompts {
public:
    virtual ~IOperatorPrompts() = default;

    // A message box; timeoutMs > 0 closes it after that time with id::TimedOut. Returns
    // the id of the button pressed, or 0 when no box can be shown.
    virtual int MessageBox(const QString& text, const QString& caption, unsigned flags,
                           int timeoutMs) = 0;

    // The login before a connection; false when the operator cancels. user holds the login
    // to offer (the last one accepted), or nothing. The default answer, for runs without a
    // screen, is the automation's login and password when both are given.
    virtual bool AskLogin(QString* user, QString* password);
    // Whether a login the site refused may be asked again: an operator answers AskLogin,
    // not a fixed value that would be refused again.
    virtual bool CanAskAgain() const { return false; }
};

// The prompts in force; without an installed one, HeadlessPrompts answers.
IOperatorPrompts& OperatorPrompts();
// Installs prompts (not owned); nullptr goes back to the headless answers.
void SetOperatorPrompts(IOperatorPrompts* prompts);

// Never waits for anybody: a box with a time-out times out at once, any other box gets its
// default button. Each box is written to stderr so that a scheduler's log shows it.
class HeadlessPrompts : public IOperatorPrompts {
public:
    int MessageBox(const QString& text, const QString& caption, unsigned flags,
                   int timeoutMs) override;
    static int DefaultButton(unsigned flags);
};

// A standard box that closes itself after timeoutMs: the button pressed, or id::TimedOut.
int ShowMessageBoxTimeout(const QString& text, const QString& caption, unsigned flags,
                          int timeoutMs);

enum class ErrorIcon { Error, Warning };

// The common error report: title = prefix + the version line; title and text go to the
// application log first; unattended boxes close themselves after 20 s.
void ShowErrorBox(const QString& titlePrefix, const QString& text, bool unattended = false,
                  ErrorIcon icon = ErrorIcon::Error);

// The message box of an error that no step handled: caption "Velmar", the error text.
void ShowUnhandledError(const std::exception& e);

}  // namespace velmar
