/*
 * Tests the main window's session handling against a private settings store and a test database.
 * Covered are the rebuild of the string cleanup from stored settings, the connection text in the
 * status bar, choosing the database again, which commands stay when the connection is gone, and
 * the reaction to a connection killed from outside. init gives each test a fresh database, prompt
 * recorder and session, and cleanup destroys them in the reverse order and clears the store. The
 * tests steer the session through prompts_: loginConfirmed decides whether logging in succeeds,
 * answer gives each box's result, and boxes collects every box shown.
 */
#include "base/config.h"
#include "columns/stringprocessor.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "desk/ui/mainform.h"
#include "widgets/commandset.h"
#include "sessionprompts.h"
#include "testdatabase.h"
#include "settingsstore.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QMenu>
#include <QTest>

using namespace velmar;
using velmar::test::TestSettingsStore;
using velmar::test::SessionPrompts;
using velmar::test::SiteOf;
using velmar::test::TestDatabase;

namespace {

// The text expected at the next start after a run was ended by an unanswered reconnect question.
const QString Notice =
    QStringLiteral("Предыдущий сеанс работы был завершен автоматически из-за обрыва соединения.");

// Reads a freshly loaded TConfig rather than the in-memory Config(), so the result is what was
// actually saved.
bool StoredAutoClose()
{
    TConfig stored;
    stored.Load();
    return stored.AutoClose;
}

// Gives "<no panel>" when the label is missing, so comparisons fail with readable text instead of
// a null dereference.
QString ConnectionState(const TMainForm& form)
{
    const auto* panel = form.findChild<QLabel*>(QStringLiteral("StatusPanel2"));
    return panel ? panel->text() : QStringLiteral("<no panel>");
}

// Counts only boxes whose text matches exactly; a box whose text merely begins with it does not
// count.
int BoxesWithText(const SessionPrompts& prompts, const QString& text)
{
    int n = 0;
    for (const SessionPrompts::Box& box : prompts.boxes)
        n += box.text == text;
    return n;
}

}  // namespace

class TestMainForm : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<SessionPrompts> prompts_;
    std::unique_ptr<TDbSession> session_;
    TestSettingsStore store_;

    std::unique_ptr<TMainForm> NewForm()
    {
        auto form = std::make_unique<TMainForm>(*session_);
        form->SetReconnectTimeout(50);
        return form;
    }

    // Kills the session's server connection from a second connection and waits until the process
    // list no longer shows that id. Only then is the next probe sure to find the connection lost.
    void KillSessionConnection()
    {
        const QString id = session_->Connection().QueryValue(QStringLiteral("SELECT CONNECTION_ID()")).value();
        TDbConnection other;
        other.Open(db_->connectionString());
        other.Execute(QStringLiteral("KILL ") + id);
        const QString gone = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ") + id;
        QTRY_COMPARE(other.QueryValue(gone), QStringLiteral("0"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Guards every test against writing into the user's real settings.
        QVERIFY(store_.IsPrivate());
    }

    void init()
    {
        // Clearing the store and resetting Config() keeps settings saved by one test from reaching
        // the next.
        TestSettingsStore::Clear();
        Config() = TConfig();
        db_ = std::make_unique<TestDatabase>();
        prompts_ = std::make_unique<SessionPrompts>();
        session_ = std::make_unique<TDbSession>();
        session_->SetSiteAuthorizer(SiteOf(*db_));
    }
    void cleanup()
    {
        // Reverse order of creation: the session goes first, while the prompts and the database it
        // used still exist.
        session_.reset();
        prompts_.reset();
        db_.reset();
        TestSettingsStore::Clear();
    }

    // The cleanup's special symbols are those of the stored settings once the window opens.
    void openRebuildsTheCleanup()
    {
        TConfig stored;
        stored.TrimSpecSymbols = true;
        stored.SpecSymbols = QStringLiteral("-#");
        stored.Save();
        // The cleanup is rebuilt empty first, so "-#" can only come from Open reading the stored
        // settings.
        TStringProcessor::Rebuild(QString());
        auto form = NewForm();
        // Login is refused, yet the rebuild is still expected to happen on Open.
        prompts_->loginConfirmed = false;
        form->Open();
        QCOMPARE(TStringProcessor::Instance()->SpecSymbols(), QByteArray("-#"));
    }

    void statusBarShowsTheConnectionState()
    {
        auto form = NewForm();
        const QList<QLabel*> panels = form->statusBar()->findChildren<QLabel*>();
        QCOMPARE(panels.size(), 3);

        // Not connected at the start: said so.
        prompts_->loginConfirmed = false;
        form->Open();
        QVERIFY(!session_->Connection().IsOpen());
        QCOMPARE(ConnectionState(*form), QStringLiteral("Отключено"));
        // Refusing the login shows exactly one box. The second Open below connects without a new
        // box, so the count stays 1.
        QCOMPARE(prompts_->boxes.size(), 1);

        prompts_->loginConfirmed = true;
        QVERIFY(session_->OpenSession());
        QCOMPARE(ConnectionState(*form), QStringLiteral("Подключено"));
        session_->CloseSessionAtExit();
        QCOMPARE(ConnectionState(*form), QStringLiteral("Отключено"));

        form->Open();
        QVERIFY(session_->Connection().IsOpen());
        // The server by its own name and version.
        QVERIFY2(ConnectionState(*form).startsWith(QStringLiteral("MariaDB 1")), qPrintable(ConnectionState(*form)));
        QCOMPARE(prompts_->boxes.size(), 1);
    }

    void selectDatabase_data()
    {
        QTest::addColumn<bool>("profileConfirmed");
        QTest::addColumn<bool>("loginConfirmed");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("state");
        // Cancelling the profile dialog keeps the old connection open. Confirming it reconnects
        // under a new id, and cancelling the login leaves the session disconnected.
        QTest::newRow("reconnected") << true << true << true << QStringLiteral("MariaDB 1");
        QTest::newRow("profile dialog cancelled") << false << true << true << QStringLiteral("MariaDB 1");
        QTest::newRow("login cancelled") << true << false << false << QStringLiteral("Отключено");
    }
    void selectDatabase()
    {
        QFETCH(bool, profileConfirmed);
        QFETCH(bool, loginConfirmed);
        QFETCH(bool, connected);
        QFETCH(QString, state);
        auto form = NewForm();
        form->Open();
        const QString before = session_->Connection().QueryValue(QStringLiteral("SELECT CONNECTION_ID()")).value();
        int dialogs = 0;
        form->SetProfileDialog([&] {
            ++dialogs;
            return profileConfirmed;
        });
        prompts_->loginConfirmed = loginConfirmed;

        auto* action = form->findChild<QAction*>(QStringLiteral("cmSelectDB"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Выбор базы данных..."));
        action->trigger();
        QCOMPARE(dialogs, 1);
        QCOMPARE(session_->Connection().IsOpen(), connected);
        QVERIFY2(ConnectionState(*form).startsWith(state), qPrintable(ConnectionState(*form)));
        if (connected) {
            const QString after = session_->Connection().QueryValue(QStringLiteral("SELECT CONNECTION_ID()")).value();
            // The connection id is unchanged exactly when the profile dialog was cancelled.
            QCOMPARE(after == before, !profileConfirmed);
        }
    }

    // Whatever the connection's state, the operator has a way on: "Выбор базы данных..."
    // stays while the operator's mode is unknown, and a menu whose commands are all hidden
    // loses its title instead of opening an empty popup.
    void wayOnWhateverTheState()
    {
        auto form = NewForm();
        form->Open();
        auto* dictionaries = form->findChild<QMenu*>(QStringLiteral("MenuСправочники"));
        QVERIFY(dictionaries);
        auto* selectDb = form->findChild<QAction*>(QStringLiteral("cmSelectDB"));
        QVERIFY(dictionaries->menuAction()->isVisible());

        session_->CloseConnection();
        form->Commands().Update();
        // With the connection closed, every command of the menu is hidden, so its title goes too.
        QVERIFY(!dictionaries->menuAction()->isVisible());
        QVERIFY(selectDb->isVisible() && selectDb->isEnabled());

        TDbConnection own;
        own.Open(db_->connectionString());
        // Dropping cfg_velmar_users makes OpenSession fail while the connection stays open, which
        // is the case where the operator's mode is unknown.
        own.Execute(QStringLiteral("DROP TABLE ") + SqlIdentifier(db_->shopDatabase()) +
                    QStringLiteral(".cfg_velmar_users"));
        QVERIFY(!session_->OpenSession());
        QVERIFY(session_->Connection().IsOpen());
        form->Commands().Update();
        QVERIFY(selectDb->isVisible() && selectDb->isEnabled());
    }

    // The idle hook probes the connection; a loss closes the other windows and asks whether
    // to reconnect, and a question left unanswered ends the run and is told at the next start.
    void lostConnection_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("runEnds");
        // The answer is stored as an int; id::TimedOut stands for a question nobody answered.
        QTest::newRow("reconnect declined") << int(id::No) << false;
        QTest::newRow("question unanswered") << int(id::TimedOut) << true;
    }
    void lostConnection()
    {
        QFETCH(int, answer);
        QFETCH(bool, runEnds);
        prompts_->answer = [&](const SessionPrompts::Box&) { return answer; };
        auto form = NewForm();
        form->Open();
        form->show();
        QDialog other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));

        KillSessionConnection();
        // QTRY then keeps the event loop running until the probe has closed the session or its
        // default wait runs out.
        QCoreApplication::postEvent(form.get(), new QEvent(QEvent::User));
        QTRY_VERIFY(!session_->Connection().IsOpen());
        QCOMPARE(ConnectionState(*form), QStringLiteral("Отключено"));
        QVERIFY(!other.isVisible());
        QCOMPARE(prompts_->boxes.size(), 1);
        QVERIFY(prompts_->boxes.front().text.startsWith(QStringLiteral("Связь с сервером базы данных прервалась!")));
        // A declined reconnect keeps the window and stores no AutoClose. An unanswered one hides
        // the window and saves AutoClose as true.
        QCOMPARE(form->isVisible(), !runEnds);
        QCOMPARE(StoredAutoClose(), runEnds);

        form.reset();

        // Two starts in turn. The first start after an ended run shows Notice once, for 10000 and
        // with Ok and an information icon. Each start clears the stored flag, so the second shows
        // nothing. Config() is reset each time so only the stored settings carry the flag.
        for (int start = 0; start < 2; ++start) {
            prompts_->boxes.clear();
            Config() = TConfig();
            auto next = NewForm();
            next->Open();
            QCOMPARE(BoxesWithText(*prompts_, Notice), runEnds && start == 0 ? 1 : 0);
            if (!prompts_->boxes.isEmpty()) {
                QCOMPARE(prompts_->boxes.front().timeoutMs, 10000);
                QCOMPARE(prompts_->boxes.front().flags, mb::Ok | mb::IconInformation);
            }
            QVERIFY(!StoredAutoClose());
        }
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
