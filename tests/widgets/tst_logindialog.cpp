/*
 * Checks the login dialog: its Russian captions and password echo, how it takes the login and
 * password from the automation command line, how Enter moves the focus, and that the desktop
 * prompts ask through it. Automation lives in the global App(), set by a test and reset by cleanup
 * after each test function, so one command line never reaches the next test.
 */
#include "automation/automatize.h"
#include "base/appglobals.h"
#include "widgets/logindialog.h"
#include "widgets/qtoperatorprompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace velmar;

namespace {

// qFatal stops the whole run on a missing widget name instead of a null dereference in the check.
template <typename W = QWidget>
W* Find(const QWidget* parent, const char* name)
{
    W* w = parent->findChild<W*>(QLatin1String(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

}  // namespace

class TestLoginDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { App().automation.reset(); }

    void layout()
    {
        TfrmLogin dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Подключение к серверу БД"));
        QCOMPARE(Find<QGroupBox>(&dialog, "loginGroup")->title(), QStringLiteral(" Логин "));
        QCOMPARE(Find<QLineEdit>(&dialog, "passwordEdit")->echoMode(), QLineEdit::Password);
        QCOMPARE(Find<QPushButton>(&dialog, "cancelButton")->text(), QStringLiteral("Отмена"));
    }

    // The automation fills what it is given; only a complete login confirms by itself.
    void automation_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("confirms");
        QTest::newRow("login and password") << QStringLiteral("pricelist_id=1,connection=Shop,login=оператор,password=pw")
                                            << QStringLiteral("оператор") << QStringLiteral("pw") << true;
        QTest::newRow("login only") << QStringLiteral("pricelist_id=1,connection=Shop,login=op") << QStringLiteral("op")
                                    << QString() << false;
        QTest::newRow("login 0 is none") << QStringLiteral("pricelist_id=1,connection=Shop,login=0,password=pw")
                                         << QString() << QStringLiteral("pw") << false;
        QTest::newRow("no connection") << QStringLiteral("pricelist_id=1,login=op,password=pw") << QString() << QString()
                                       << false;
        QTest::newRow("connection 0 is none") << QStringLiteral("pricelist_id=1,connection=0,login=op,password=pw")
                                              << QString() << QString() << false;
    }
    void automation()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, confirms);
        App().automation = std::make_unique<Automatize>(commandLine);
        TfrmLogin dialog;
        bool stillOpen = false;
        // Bounds exec: at 1600 ms it records whether the dialog is still up and rejects it, so a
        // dialog that does not confirm ends as Rejected; being tied to the dialog, the timer goes
        // with it.
        QTimer::singleShot(1600, &dialog, [&] {
            stillOpen = dialog.isVisible();
            dialog.reject();
        });
        QElapsedTimer clock;
        clock.start();
        const int result = dialog.exec();
        QCOMPARE(result, int(confirms ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(stillOpen, !confirms);
        // Acceptance is not immediate: at least 900 ms pass first.
        if (confirms)
            QVERIFY(clock.elapsed() >= 900);
        // Fields are checked even after rejection, so the filling is seen apart from confirming.
        QCOMPARE(dialog.UserName(), user);
        QCOMPARE(dialog.Password(), password);
    }

    // Enter goes from the user name to the password and from there to OK, which takes it.
    void enterMovesOn()
    {
        TfrmLogin dialog;
        dialog.show();
        // Waiting for activation lets the focus checks use QApplication::focusWidget.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* user = Find<QLineEdit>(&dialog, "userEdit");
        auto* password = Find<QLineEdit>(&dialog, "passwordEdit");
        auto* ok = Find<QPushButton>(&dialog, "okButton");
        QCOMPARE(QApplication::focusWidget(), user);
        // OK is not default on the user field, so Return there moves on instead of accepting.
        QVERIFY(!ok->isDefault());
        QTest::keyClicks(user, QStringLiteral("op"));
        QTest::keyClick(user, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), password);
        QVERIFY(ok->isDefault());
        QVERIFY(dialog.isVisible());
        QTest::keyClicks(password, QStringLiteral("pw"));
        // The keypad Enter acts like Return: focus goes to OK and the dialog stays open.
        QTest::keyClick(password, Qt::Key_Enter);
        QCOMPARE(QApplication::focusWidget(), ok);
        QVERIFY(dialog.isVisible());
        QTest::keyClick(ok, Qt::Key_Return);
        // Only Return on OK itself accepts.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.UserName(), QStringLiteral("op"));
        QCOMPARE(dialog.Password(), QStringLiteral("pw"));
    }

    // The login offered is selected: typing replaces it.
    void offeredLoginIsReplacedByTyping()
    {
        TfrmLogin dialog;
        dialog.SetUserName(QStringLiteral("anna"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* user = dialog.findChild<QLineEdit*>(QStringLiteral("userEdit"));
        // The offered name must be in the field before typing, so the check shows a replacement,
        // not a fill of an empty edit.
        QCOMPARE(user->text(), QStringLiteral("anna"));
        QTest::keyClicks(user, QStringLiteral("boris"));
        QCOMPARE(dialog.UserName(), QStringLiteral("boris"));
    }

    // The desktop prompts ask for the login with this dialog.
    void desktopPromptsAskWithTheDialog()
    {
        // A full login on the command line lets AskLogin finish without anyone answering, as the
        // automation test shows.
        App().automation =
            std::make_unique<Automatize>(QStringLiteral("pricelist_id=1,connection=Shop,login=op,password=pw"));
        QtOperatorPrompts prompts;
        QString user;
        QString password;
        QVERIFY(prompts.AskLogin(&user, &password));
        QCOMPARE(user, QStringLiteral("op"));
        QCOMPARE(password, QStringLiteral("pw"));
    }
};

QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
