#pragma once

#include "base/operatorprompts.h"

#include <QObject>

namespace velmar {

// The operator prompts of the desktop program: real message boxes, closed by a timer when
// a time-out is given. Calls from worker threads wait for the main thread's answer.
class QtOperatorPrompts : public QObject, public IOperatorPrompts {
    Q_OBJECT
public:
    int MessageBox(const QString& text, const QString& caption, unsigned flags,
                   int timeoutMs) override;
    // The login dialog. The typed user name is handed back also when it is cancelled.
    bool AskLogin(QString* user, QString* password) override;
    bool CanAskAgain() const override { return true; }

private:
    bool AskLoginInThisThread(QString* user, QString* password);
    int ShowInThisThread(const QString& text, const QString& caption, unsigned flags,
                         int timeoutMs);
};

}  // namespace velmar
