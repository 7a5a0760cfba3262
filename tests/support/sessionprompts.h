#pragma once

#include "base/operatorprompts.h"
#include "db/dbsession.h"
#include "testdatabase.h"

#include <QList>
#include <QString>

#include <functional>
#include <tuple>
#include <utility>

namespace velmar::test {

// Prompts that record every box and answer the login and the boxes as a test says.
// Installs itself for its lifetime.
class SessionPrompts : public IOperatorPrompts {
public:
    struct Box {
        QString text;
        QString caption;
        unsigned flags = 0;
        int timeoutMs = 0;
    };

    SessionPrompts() { SetOperatorPrompts(this); }
    ~SessionPrompts() override { SetOperatorPrompts(nullptr); }

    QList<Box> boxes;
    // The answer to each box; id::Ok without one.
    std::function<int(const Box&)> answer;

    bool loginConfirmed = true;
    QString user = QStringLiteral("operator");
    QString password = QStringLiteral("secret");

    int MessageBox(const QString& text, const QString& caption, unsigned flags, int timeoutMs) override
    {
        boxes << Box{text, caption, flags, timeoutMs};
        return answer ? answer(boxes.back()) : id::Ok;
    }

    // Logins typed in turn before user and password, each as login and password.
    QList<std::pair<QString, QString>> typedFirst;
    bool canAskAgain = false;

    QString offeredUser;  // the login the last question offered

    bool AskLogin(QString* typedUser, QString* typedPassword) override
    {
        offeredUser = *typedUser;
        if (!typedFirst.isEmpty()) {
            std::tie(*typedUser, *typedPassword) = typedFirst.takeFirst();
            return true;
        }
        *typedUser = user;
        *typedPassword = password;
        return loginConfirmed;
    }
    bool CanAskAgain() const override { return canAskAgain; }
};

// A site that hands out the account of the test's databases.
inline TDbSession::TSiteAuthorizer SiteOf(const TestDatabase& db, const QString& codepage = QStringLiteral("-"))
{
    return [account = db.account(), shop = db.shopDatabase(), codepage](const QString&, const QString&,
                                                                         const QString&) {
        TSiteAnswer answer;
        answer.DBUsername = account.user;
        answer.DBPass = account.password;
        answer.host = account.host;
        answer.port = QString::number(account.port);
        answer.driver = account.driver;
        answer.DBDatabase = account.database;
        answer.IM_Base = shop;
        answer.CODEPAGE = codepage;
        return answer;
    };
}

}  // namespace velmar::test
