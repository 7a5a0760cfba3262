/*
 * Tests TSessionHelper, which records upload sessions in upload_sessions and decides which of them
 * are interrupted and may be taken over, as well as the upload queue that makes unattended loads
 * on one computer wait for each other. The same executable doubles as a child process. When
 * VELMAR_TEST_SESSION_CHILD holds a connection string, init skips its own database and only
 * holdSessionChild does work, holding a session until the parent kills it. Parent tests start such
 * children to play another running copy, then check that FindInterrupted refuses a live session
 * and takes it over once the holder is gone. Every test gets a fresh TestDatabase, and cleanup
 * resets the global config, automation and prompts.
 */
#include "automation/automatize.h"
#include "base/appglobals.h"
#include "base/config.h"
#include "base/error.h"
#include "base/operatorprompts.h"
#include "base/utils.h"
#include "db/dbconnection.h"
#include "loading/sessionhelper.h"
#include "testdatabase.h"

#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <vector>

using namespace velmar;
using velmar::test::TestDatabase;

namespace {

// Shared by parent and child so the child's session is one the parent's FindInterrupted looks for.
const QString Login = QStringLiteral("op");
// Name of the upload queue's lock, as looked up with MutexExists.
const QString UploadQueue = QStringLiteral("VelmarOtherLoading");

// Only startSessionChild sets this variable, and it carries the parent's connection string.
bool isChild()
{
    return !qEnvironmentVariableIsEmpty("VELMAR_TEST_SESSION_CHILD");
}

// Answers every question with one fixed button and remembers what was asked.
class RecordingPrompts : public IOperatorPrompts {
public:
    struct Question {
        QString text;
        QString caption;
        unsigned flags;
        int timeoutMs;
    };

    // answer is returned for every question: id::Yes, id::No or id::TimedOut in these tests.
    explicit RecordingPrompts(int answer) : answer_(answer) {}

    int MessageBox(const QString& text, const QString& caption, unsigned flags, int timeoutMs) override
    {
        QMutexLocker locker(&mutex_);
        questions_.append({text, caption, flags, timeoutMs});
        return answer_;
    }
    // Returns a copy, so the caller can read it while later questions are still being added.
    QList<Question> questions() const
    {
        QMutexLocker locker(&mutex_);
        return questions_;
    }

private:
    const int answer_;
    // MessageBox runs on the thread that builds a session while the test thread reads questions(),
    // so both take this lock.
    mutable QMutex mutex_;
    QList<Question> questions_;
};

}  // namespace

class TestSessionHelper : public QObject {
    Q_OBJECT

    // Made only by the parent: a child is killed and would leave its directory behind.
    std::unique_ptr<QTemporaryDir> locks_;
    std::unique_ptr<TestDatabase> db_;
    TDbConnection conn_;

    // A query with no value reads as <null>.
    QString value(const QString& sql)
    {
        return conn_.QueryValue(sql).value_or(QStringLiteral("<null>"));
    }
    int rowCount() { return value(QStringLiteral("SELECT COUNT(*) FROM upload_sessions")).toInt(); }
    // Another copy of the program holding a session (holdSessionChild), with the upload
    // queue on or off; lockDir: the lock directory of another machine, else ours.
    void startSessionChild(QProcess& child, bool useQueue, const QString& lockDir)
    {
        // Starting from the whole environment passes on VELMAR_LOCK_DIR from initTestCase. Unless
        // lockDir overrides it, the child shares the parent's lock directory.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMAR_TEST_SESSION_CHILD"), db_->connectionString());
        if (useQueue)
            env.insert(QStringLiteral("VELMAR_TEST_SESSION_QUEUE"), QStringLiteral("1"));
        if (!lockDir.isEmpty())
            env.insert(QStringLiteral("VELMAR_LOCK_DIR"), lockDir);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Reruns this test program asking for holdSessionChild alone; with the variable set, that
        // is the only function that does anything.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("holdSessionChild")});
        QVERIFY(child.waitForStarted());
    }
    bool tableExists(const QString& name)
    {
        // The name goes straight into the SQL; callers pass fixed names only.
        return value(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                                    "AND TABLE_NAME = '%1'").arg(name)) == QLatin1String("1");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A lock directory of our own: the upload queue is one name for the whole user,
        // and other test programs run beside this one. A child started by a test uses
        // the directory of its parent.
        if (!isChild()) {
            locks_ = std::make_unique<QTemporaryDir>();
            QVERIFY(locks_->isValid());
            // qputenv changes this process's environment, which every child started later
            // inherits.
            qputenv("VELMAR_LOCK_DIR", locks_->path().toLocal8Bit());
        }
    }
    void init()
    {
        // A child has no TestDatabase of its own: holdSessionChild opens the parent's database
        // from the variable.
        if (isChild())
            return;
        db_ = std::make_unique<TestDatabase>();
        conn_.Open(db_->connectionString());
    }
    void cleanup()
    {
        conn_.Close();
        db_.reset();
        // Globals a test may change are put back, so the next test starts with the queue off, no
        // automation and no prompts object of ours.
        Config().UseUploadQueue = false;
        App().automation.reset();
        SetOperatorPrompts(nullptr);
    }

    // The sid has the form uid:<digits>@<text> and is the same on each call.
    void userSid()
    {
        const QString sid = TSessionHelper::GetUserSid();
        QVERIFY2(QRegularExpression(QStringLiteral("^uid:\\d+@.+$")).match(sid).hasMatch(), qPrintable(sid));
        QCOMPARE(TSessionHelper::GetUserSid(), sid);
    }

    // Constructing a session writes nothing: Id stays -1 until the first StartAttempt. The GUID,
    // braced, with 36 upper-case hex digits and dashes, exists from the start.
    void firstAttemptWritesTheRow()
    {
        TSessionHelper session(conn_, Login, QStringLiteral("detaillist"), 5);
        QCOMPARE(session.Id(), -1);
        QVERIFY(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}$")).match(session.Guid()).hasMatch());
        QCOMPARE(rowCount(), 0);

        session.StartAttempt();
        QVERIFY(session.Id() > 0);
        TDbQuery q = conn_.Query(QStringLiteral("SELECT * FROM upload_sessions"));
        QVERIFY(q.Next());
        QCOMPARE(q.Int(QStringLiteral("id")), session.Id());
        QCOMPARE(q.Text(QStringLiteral("sid")), TSessionHelper::GetUserSid());
        QCOMPARE(q.Text(QStringLiteral("login")), Login);
        QCOMPARE(q.Text(QStringLiteral("guid")), session.Guid());
        QCOMPARE(q.Int(QStringLiteral("loaded")), 0);
        // size stays -1 until SetSize is called.
        QCOMPARE(q.Int(QStringLiteral("size")), -1);
        QCOMPARE(q.Int(QStringLiteral("attempts")), 1);
        QCOMPARE(q.Text(QStringLiteral("tableName")), QStringLiteral("detaillist"));
        QCOMPARE(q.Int(QStringLiteral("listId")), 5);
        QVERIFY(!q.Next());

        // A second attempt reuses the row and only counts attempts up to 2.
        const int id = session.Id();
        session.StartAttempt();
        QCOMPARE(session.Id(), id);
        QCOMPARE(rowCount(), 1);
        QCOMPARE(value(QStringLiteral("SELECT attempts FROM upload_sessions")), QStringLiteral("2"));
    }

    // The login travels as a value whatever it holds, when written and when looked for.
    void loginIsQuoted()
    {
        // The login carries quotes, a backslash, a semicolon and a comment marker. Reading it back
        // unchanged, and finding the session by it, shows it was passed as data both ways.
        const QString login = QStringLiteral("o'p\\'); DROP TABLE upload_sessions; --");
        {
            // Ending the block destroys the session without CloseSession, which leaves its row to
            // be found as interrupted.
            TSessionHelper session(conn_, login, QStringLiteral("pricelist"), 3);
            session.StartAttempt();
        }
        QCOMPARE(value(QStringLiteral("SELECT login FROM upload_sessions")), login);
        std::unique_ptr<TSessionHelper> found = TSessionHelper::FindInterrupted(conn_, login);
        QVERIFY(found);
        QCOMPARE(found->ListId(), 3);
    }

    void sizeAndProgress()
    {
        TSessionHelper session(conn_, Login, QStringLiteral("pricelist"), 3);
        session.StartAttempt();
        const QString id = QString::number(session.Id());
        // ProgressStatement builds the update for the caller to run, quoting both values, and sets
        // Loaded at once even though nothing is executed here.
        QCOMPARE(session.ProgressStatement(1503),
                 QStringLiteral("UPDATE upload_sessions SET loaded = '1503' WHERE id = '") + id + QLatin1Char('\''));
        QCOMPARE(session.Loaded(), 1503);

        // Setting the same size again is accepted; only a different size throws.
        session.SetSize(2000);
        session.SetSize(2000);
        QCOMPARE(session.Size(), 2000);
        try {
            session.SetSize(2001);
            QFAIL("a changed size was accepted");
        } catch (const TError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Размер ранее загружаемого и текущего прайса не совпадает"));
        }
        // The row keeps the first size, so that a resume compares the file with it.
        QCOMPARE(value(QStringLiteral("SELECT size FROM upload_sessions")), QStringLiteral("2000"));
    }

    void resumeOfAChangedFileIsRefused()
    {
        // The size stored by the first session comes back through the row, and the found session
        // refuses a different one.
        auto first = std::make_unique<TSessionHelper>(conn_, Login, QStringLiteral("pricelist"), 3);
        first->StartAttempt();
        first->SetSize(2000);
        first.reset();
        std::unique_ptr<TSessionHelper> found = TSessionHelper::FindInterrupted(conn_, Login);
        QVERIFY(found);
        QCOMPARE(found->Size(), 2000);
        found->SetSize(2000);
        QVERIFY_THROWS_EXCEPTION(TError, found->SetSize(1999));
        found->CloseSession();
    }

    // A session knows the state of the file it holds rows of: size, time and bytes. Rows
    // of another state, or of a file never recorded, are not resumed; a restart drops them.
    void sessionKnowsItsFile()
    {
        // The identity holds size, modifiedMs and hash, the three things a resume compares.
        const TFileIdentity file{1000, 1765000000123, QStringLiteral("0123456789abcdef0123456789abcdef")};
        {
            TSessionHelper first(conn_, Login, QStringLiteral("pricelist"), 3);
            first.StartAttempt();
            QVERIFY(first.SetFile(file));
            conn_.Execute(first.ProgressStatement(501));
        }
        std::unique_ptr<TSessionHelper> found = TSessionHelper::FindInterrupted(conn_, Login);
        QVERIFY(found);
        QCOMPARE(found->File(), file);
        // Resuming needs equal size and time; a blank hash in the candidate does not block it, but
        // any change of size or time, or an empty identity, does.
        QVERIFY(found->MayResumeWith({file.size, file.modifiedMs, QString()}));
        QVERIFY(!found->MayResumeWith({file.size + 1, file.modifiedMs, QString()}));
        QVERIFY(!found->MayResumeWith({file.size, file.modifiedMs + 1000, QString()}));
        QVERIFY(!found->MayResumeWith({}));
        TFileIdentity rewritten = file;
        rewritten.hash = QStringLiteral("ffffffffffffffffffffffffffffffff");
        // Difference names what differs, here the content.
        QCOMPARE(file.Difference(rewritten), QStringLiteral("содержимое"));
        // SetFile refuses an identity that clashes with the recorded one and accepts the same one
        // again.
        QVERIFY(!found->SetFile(rewritten));
        QVERIFY(found->SetFile(file));

        const int old = found->Id();
        // The upload_session_<id> table stands for rows the session stored; Restart must drop it.
        conn_.Execute(QStringLiteral("CREATE TABLE upload_session_%1 (code char(10))").arg(old));
        // Restart starts over with a new row: a larger id, nothing loaded, one attempt and no
        // file, with the old row gone.
        found->Restart();
        QVERIFY(found->Id() > old);
        QCOMPARE(found->Loaded(), 0);
        QCOMPARE(found->Attempts(), 1);
        QVERIFY(!found->File().IsKnown());
        QVERIFY(!tableExists(QStringLiteral("upload_session_%1").arg(old)));
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(id, '/', loaded, '/', IFNULL(file_size, '-')))"
                                      " FROM upload_sessions")),
                 QStringLiteral("%1/0/-").arg(found->Id()));
        // With no file recorded and nothing loaded, the rewritten identity is accepted and all
        // three file columns are written.
        QVERIFY(found->SetFile(rewritten));
        QCOMPARE(value(QStringLiteral("SELECT CONCAT(file_size, '/', file_time, '/', file_hash) FROM upload_sessions")),
                 QStringLiteral("1000/1765000000123/") + rewritten.hash);
        found->CloseSession();
        found.reset();

        // Rows stored by a program that did not record the file.
        conn_.Execute(QStringLiteral("INSERT INTO upload_sessions (sid, login, guid, loaded, tableName, listId) "
                                     "VALUES ('%1', '%2', '%3', 10, 'pricelist', 3)")
                          .arg(TSessionHelper::GetUserSid(), Login, NewGuidString()));
        found = TSessionHelper::FindInterrupted(conn_, Login);
        QVERIFY(found);
        // This row claims 10 loaded rows but no file, so unlike after Restart the session can
        // neither resume with a file nor take one.
        QVERIFY(!found->MayResumeWith(file));
        QVERIFY(!found->SetFile(file));
        found->CloseSession();
    }

    // A session made before its list was last saved holds older rows than the list: it is
    // removed when found, and by the sweep after a load, unless its holder still lives.
    void supersededSessionsGo()
    {
        // Lists 5 and 6. old and other are destroyed without closing, so both become interrupted;
        // live keeps holding a second session of list 5.
        conn_.Execute(QStringLiteral("INSERT INTO detaillist (detaillist_id, name) VALUES (5, 'a'), (6, 'b')"));
        int stale = 0;
        {
            TSessionHelper old(conn_, Login, QStringLiteral("detaillist"), 5);
            old.StartAttempt();
            stale = old.Id();
            TSessionHelper other(conn_, Login, QStringLiteral("detaillist"), 6);
            other.StartAttempt();
        }
        conn_.Execute(QStringLiteral("CREATE TABLE upload_session_%1 (code char(10))").arg(stale));
        TSessionHelper live(conn_, Login, QStringLiteral("detaillist"), 5);
        live.StartAttempt();
        // Moving every session back a minute makes all of them older than list 5's new
        // refresh_date, even when both fall within one second.
        conn_.Execute(QStringLiteral("UPDATE upload_sessions SET created = created - INTERVAL 1 MINUTE"));
        conn_.Execute(QStringLiteral("UPDATE detaillist SET refresh_date = NOW() WHERE detaillist_id = 5"));

        // FindInterrupted drops the stale session, row and table, since list 5 was saved after it,
        // and returns the session of list 6.
        std::unique_ptr<TSessionHelper> found = TSessionHelper::FindInterrupted(conn_, Login);
        QVERIFY(found);
        QCOMPARE(found->ListId(), 6);
        QVERIFY(!tableExists(QStringLiteral("upload_session_%1").arg(stale)));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM upload_sessions WHERE id = %1").arg(stale)), QStringLiteral("0"));
        found.reset();

        // The sweep keeps live, whose holder still exists, and the list 6 session, which found
        // left behind unclosed.
        TSessionHelper::DiscardSuperseded(conn_, Login);
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(listId ORDER BY listId) FROM upload_sessions")),
                 QStringLiteral("5,6"));
        live.CloseSession();
    }

    // A shop laid out before sessions knew their files gets the columns at the first look,
    // once; its sessions, which recorded no file, are not resumed over stored rows.
    void olderTableIsCompleted()
    {
        // Dropping these four columns gives the older layout. FindInterrupted puts them back, and
        // a later EnsureTable adds nothing and does not fail.
        conn_.Execute(QStringLiteral("ALTER TABLE upload_sessions DROP COLUMN created, DROP COLUMN file_size, "
                                     "DROP COLUMN file_time, DROP COLUMN file_hash"));
        conn_.Execute(QStringLiteral("INSERT INTO upload_sessions (sid, login, guid, loaded, tableName, listId) "
                                     "VALUES ('%1', '%2', '%3', 10, 'detaillist', 5)")
                          .arg(TSessionHelper::GetUserSid(), Login, NewGuidString()));
        std::unique_ptr<TSessionHelper> found = TSessionHelper::FindInterrupted(conn_, Login);
        QVERIFY(found);
        QVERIFY(!found->File().IsKnown());
        // A session with loaded rows and no recorded file takes no file identity.
        QVERIFY(!found->SetFile({10, 1, QStringLiteral("a")}));
        const QString columns = QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                               "DATABASE() AND TABLE_NAME = 'upload_sessions' AND COLUMN_NAME IN "
                                               "('created', 'file_size', 'file_time', 'file_hash')");
        QCOMPARE(value(columns), QStringLiteral("4"));
        TSessionHelper::EnsureTable(conn_);
        QCOMPARE(value(columns), QStringLiteral("4"));
        found->CloseSession();
    }

    // A session whose object still lives is running; once it is gone without being
    // closed, it is interrupted, and whoever takes it over makes it running again.
    void interruptedOnlyWhenItsHolderIsGone()
    {
        // While first exists its session counts as running, so FindInterrupted offers nothing.
        auto first = std::make_unique<TSessionHelper>(conn_, Login, QStringLiteral("crosslist"), 9);
        first->StartAttempt();
        conn_.Execute(first->ProgressStatement(1503));
        const int id = first->Id();
        const QString guid = first->Guid();
        QVERIFY(!TSessionHelper::FindInterrupted(conn_, Login));

        // Destroying first without closing leaves the row, now interrupted, with its id, guid and
        // progress.
        first.reset();
        QCOMPARE(rowCount(), 1);
        std::unique_ptr<TSessionHelper> found = TSessionHelper::FindInterrupted(conn_, Login);
        QVERIFY(found);
        QCOMPARE(found->Id(), id);
        QCOMPARE(found->Guid(), guid);
        QCOMPARE(found->Loaded(), 1503);
        QCOMPARE(found->Size(), -1);
        QCOMPARE(found->Attempts(), 1);
        QCOMPARE(found->TableName(), QStringLiteral("crosslist"));
        QCOMPARE(found->ListId(), 9);
        QVERIFY(!found->IsClosed());

        // found now holds the session, so a second search finds nothing; its next attempt keeps
        // the id and counts 2.
        QVERIFY(!TSessionHelper::FindInterrupted(conn_, Login));
        found->StartAttempt();
        QCOMPARE(found->Id(), id);
        QCOMPARE(value(QStringLiteral("SELECT attempts FROM upload_sessions")), QStringLiteral("2"));
    }

    void othersSessionsAreNotOffered()
    {
        const QString sid = TSessionHelper::GetUserSid();
        const QString insert = QStringLiteral(
            "INSERT INTO upload_sessions (sid, login, guid, tableName, listId) VALUES ('%1', '%2', '%3', 'pricelist', 1)");
        // A row with another sid, and a row with our sid but another login, are both passed over.
        conn_.Execute(insert.arg(QStringLiteral("uid:0@elsewhere"), Login, NewGuidString()));
        conn_.Execute(insert.arg(sid, QStringLiteral("other"), NewGuidString()));
        QVERIFY(!TSessionHelper::FindInterrupted(conn_, Login));
        const QString mine = NewGuidString();
        conn_.Execute(insert.arg(sid, Login, mine));
        std::unique_ptr<TSessionHelper> found = TSessionHelper::FindInterrupted(conn_, Login);
        QVERIFY(found);
        QCOMPARE(found->Guid(), mine);
    }

    // The session of a copy that was killed is interrupted; while that copy ran, it was
    // not, whether it ran here or on another machine (whose lock directory is not ours;
    // the same user name and host name make the same sid there).
    void sessionOfAKilledCopyIsInterrupted_data()
    {
        QTest::addColumn<bool>("otherMachine");
        QTest::newRow("this machine") << false;
        QTest::newRow("another machine") << true;
    }
    // The child holds a session of list 77 and stores progress 501. In the other-machine case its
    // lock directory differs from ours, so only the server lock shows it is alive.
    void sessionOfAKilledCopyIsInterrupted()
    {
        QFETCH(bool, otherMachine);
        QTemporaryDir otherLocks;
        QVERIFY(otherLocks.isValid());
        QProcess child;
        startSessionChild(child, false, otherMachine ? otherLocks.path() : QString());
        // Killed once its progress is stored: on a busy machine the row may come well before it.
        QTRY_VERIFY_WITH_TIMEOUT(value(QStringLiteral("SELECT MAX(loaded) FROM upload_sessions")) == QStringLiteral("501") ||
                                     child.state() == QProcess::NotRunning,
                                 30000);
        // The wait also ends if the child exits early; this check then fails instead of waiting
        // out the full time.
        QCOMPARE(child.state(), QProcess::Running);
        const int id = value(QStringLiteral("SELECT id FROM upload_sessions")).toInt();
        // While the child runs, its session is not offered.
        QVERIFY(!TSessionHelper::FindInterrupted(conn_, Login));

        child.kill();
        QVERIFY(child.waitForFinished());
        // The server lets go of the killed copy's lock once it has noticed the connection gone.
        std::unique_ptr<TSessionHelper> found;
        // The assignment sits inside the retried condition, so found keeps the first non-null
        // result.
        QTRY_VERIFY_WITH_TIMEOUT((found = TSessionHelper::FindInterrupted(conn_, Login)) != nullptr, 10000);
        QCOMPARE(found->Id(), id);
        QCOMPARE(found->Loaded(), 501);
        // List 77 and progress 501 are what the child wrote before it was killed.
        QCOMPARE(found->ListId(), 77);
    }

    // Run by sessionOfAKilledCopyIsInterrupted in a child process, which is killed while
    // it holds its session.
    void holdSessionChild()
    {
        // In the parent this test returns at once and passes with nothing checked.
        if (!isChild())
            return;
        TDbConnection conn;
        conn.Open(qEnvironmentVariable("VELMAR_TEST_SESSION_CHILD"));
        // The queue follows the parent's choice, so uploadQueue can see the child take the queue
        // lock.
        Config().UseUploadQueue = !qEnvironmentVariableIsEmpty("VELMAR_TEST_SESSION_QUEUE");
        TSessionHelper session(conn, Login, QStringLiteral("detaillist"), 77);
        session.StartAttempt();
        conn.Execute(session.ProgressStatement(501));
        // Sleeps far longer than any parent waits, so the child is always killed while its session
        // is open, never closed.
        QThread::sleep(60);
    }

    void destructionCleansUpOnlyWhenClosed_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("closed") << true;
        QTest::newRow("left open") << false;
    }
    // CloseSession marks the session closed; only then does destruction remove its row and its
    // upload_session_<id> table.
    void destructionCleansUpOnlyWhenClosed()
    {
        QFETCH(bool, closed);
        auto session = std::make_unique<TSessionHelper>(conn_, Login, QStringLiteral("detaillist"), 5);
        session->StartAttempt();
        const QString table = QStringLiteral("upload_session_%1").arg(session->Id());
        conn_.Execute(QStringLiteral("CREATE TABLE %1 (code VARCHAR(20)) ENGINE=InnoDB").arg(table));
        if (closed)
            session->CloseSession();
        QCOMPARE(session->IsClosed(), closed);
        session.reset();
        QCOMPARE(rowCount(), closed ? 0 : 1);
        QCOMPARE(tableExists(table), !closed);
    }

    // A session closed before its first attempt has no row and no table to remove.
    void closedBeforeAnyAttempt()
    {
        {
            TSessionHelper session(conn_, Login, QStringLiteral("detaillist"), 5);
            session.CloseSession();
        }
        QCOMPARE(rowCount(), 0);
    }

    // Each list table, its id column, and the prefix Describe puts before the file name.
    void describeTheList_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("idColumn");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("price list") << QStringLiteral("pricelist") << QStringLiteral("pricelist_id") << QStringLiteral("Прайс-лист ");
        QTest::newRow("nomenclature") << QStringLiteral("detaillist") << QStringLiteral("detaillist_id") << QStringLiteral("Номенклатура ");
        QTest::newRow("cross list") << QStringLiteral("crosslist") << QStringLiteral("crosslist_id") << QStringLiteral("Кросс ");
        QTest::newRow("replacements") << QStringLiteral("replacelist") << QStringLiteral("replacelist_id") << QStringLiteral("Замены ");
        QTest::newRow("articles") << QStringLiteral("provider_article_lists") << QStringLiteral("prl_id") << QStringLiteral("Артикулы ");
    }
    void describeTheList()
    {
        QFETCH(QString, table);
        QFETCH(QString, idColumn);
        QFETCH(QString, prefix);
        conn_.Execute(QStringLiteral("INSERT INTO datafile (datafile_id, filename) VALUES (4, '/data/Прайс.xlsx')"));
        // List 12 points at datafile 4 and names its sheet. Describe gives the prefix, the file
        // name, the sheet in brackets and a trailing space.
        conn_.Execute(QStringLiteral("INSERT INTO %1 (%2, datafile_id, tablename) VALUES (12, 4, 'Лист1')")
                          .arg(table, idColumn));
        TSessionHelper session(conn_, Login, table, 12);
        QVERIFY(session.ListExists());
        QCOMPARE(session.Describe(), prefix + QStringLiteral("/data/Прайс.xlsx (Лист1) "));
        // Id 13 has no row, so that list does not exist.
        TSessionHelper deleted(conn_, Login, table, 13);
        QVERIFY(!deleted.ListExists());
    }

    void unknownListTable()
    {
        // A table name outside the known list tables makes both ListExists and Describe throw a
        // TError that names it.
        TSessionHelper session(conn_, Login, QStringLiteral("datafile; DROP TABLE detail"), 1);
        const QString expected = QStringLiteral("TListData::GetListIdFieldName: 'datafile; DROP TABLE detail' - "
                                                "неизвестное имя таблицы");
        for (int i = 0; i < 2; ++i) {
            try {
                // Each pass calls one of the two; the void casts give the two branches of the
                // conditional one type.
                i == 0 ? void(session.ListExists()) : void(session.Describe());
                QFAIL("an unknown table was accepted");
            } catch (const TError& e) {
                QCOMPARE(e.Message(), expected);
            }
        }
    }

    // With the upload queue on, an unattended load waits for the load another copy runs
    // on this computer unless the question is answered Yes; nothing else ever waits.
    void uploadQueue_data()
    {
        // waits says whether building the second session blocks until the first child is killed:
        // Yes lets it start, while No and no answer keep it waiting.
        QTest::addColumn<bool>("useQueue");
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("waits");
        QTest::newRow("queue off") << false << true << id::TimedOut << false;
        QTest::newRow("operator at the screen") << true << false << id::TimedOut << false;
        QTest::newRow("answered Yes") << true << true << id::Yes << false;
        QTest::newRow("answered No") << true << true << id::No << true;
        QTest::newRow("not answered") << true << true << id::TimedOut << true;
    }
    void uploadQueue()
    {
        QFETCH(bool, useQueue);
        QFETCH(bool, unattended);
        QFETCH(int, answer);
        QFETCH(bool, waits);
        Config().UseUploadQueue = useQueue;
        // An Automatize object marks the load as unattended.
        if (unattended)
            App().automation = std::make_unique<Automatize>(QStringLiteral("detaillist_id=5,connection=Demo"));
        RecordingPrompts prompts(answer);
        SetOperatorPrompts(&prompts);

        QProcess first;
        startSessionChild(first, useQueue, QString());
        QTRY_VERIFY_WITH_TIMEOUT(rowCount() == 1 || first.state() == QProcess::NotRunning, 30000);
        QCOMPARE(first.state(), QProcess::Running);
        // The child holds the queue lock only when the queue is on.
        QCOMPARE(MutexExists(UploadQueue), useQueue);

        TDbConnection secondConn;
        secondConn.Open(db_->connectionString());
        std::atomic<bool> started{false};
        std::unique_ptr<TSessionHelper> second;
        // The second session is built on a worker thread because its constructor may block while
        // queued; secondConn is used there only inside the TWorkerUse scope.
        QThread* thread = QThread::create([&] {
            TDbConnection::TWorkerUse use(secondConn);
            second = std::make_unique<TSessionHelper>(secondConn, Login, QStringLiteral("pricelist"), 6);
            started = true;
        });
        thread->start();
        // In the waiting cases a question must appear, and 200 ms later the constructor must still
        // not have returned; killing the first copy then lets it finish.
        if (waits) {
            QTRY_VERIFY(!prompts.questions().isEmpty());
            QTest::qWait(200);
            QVERIFY(!started);
            first.kill();
        }
        QTRY_VERIFY(started);
        QVERIFY(thread->wait(5000));
        delete thread;
        // This second kill covers the cases that did not wait; in the others the child is already
        // gone.
        first.kill();
        first.waitForFinished();
        QCOMPARE(first.state(), QProcess::NotRunning);

        const QList<RecordingPrompts::Question> asked = prompts.questions();
        // Only an unattended load with the queue on is asked.
        QCOMPARE(asked.isEmpty(), !(useQueue && unattended));
        for (const RecordingPrompts::Question& q : asked) {
            QCOMPARE(q.text, QStringLiteral("На компьютере уже имеются активные сессии загрузки.\nНачать загрузку немедленно?"));
            QCOMPARE(q.caption, QStringLiteral("Внимание!"));
            // Yes and No with a warning icon, task modal, timing out after ten seconds.
            QCOMPARE(q.flags, mb::YesNo | mb::IconWarning | mb::TaskModal);
            QCOMPARE(q.timeoutMs, 10000);
        }
        if (answer != id::Yes)
            QVERIFY(asked.size() <= 1);  // asked again only after ten seconds

        // The second session holds the queue lock while it exists and gives it back when
        // destroyed.
        QCOMPARE(MutexExists(UploadQueue), useQueue);
        second.reset();
        QVERIFY(!MutexExists(UploadQueue));
    }

    // Interrupted sessions of other lists are taken over while the search moves past
    // them; with the queue on, they are this process's own and make nothing wait.
    void aProcessNeverWaitsForItself()
    {
        // Two pricelist sessions are started and destroyed unclosed, which leaves them interrupted
        // and held by nobody.
        for (int listId : {21, 22}) {
            TSessionHelper interrupted(conn_, Login, QStringLiteral("pricelist"), listId);
            interrupted.StartAttempt();
        }
        Config().UseUploadQueue = true;
        App().automation = std::make_unique<Automatize>(QStringLiteral("detaillist_id=5,connection=Demo"));
        RecordingPrompts prompts(id::TimedOut);
        SetOperatorPrompts(&prompts);

        std::vector<std::unique_ptr<TSessionHelper>> sessions;
        std::atomic<bool> done{false};
        QThread* thread = QThread::create([&] {
            TDbConnection::TWorkerUse use(conn_);
            // Each call takes one interrupted session over, so the loop ends once both are held;
            // the third session is a new one.
            while (std::unique_ptr<TSessionHelper> found = TSessionHelper::FindInterrupted(conn_, Login))
                sessions.push_back(std::move(found));
            sessions.push_back(std::make_unique<TSessionHelper>(conn_, Login, QStringLiteral("detaillist"), 5));
            done = true;
        });
        thread->start();
        if (!thread->wait(15000))
            QFAIL("the process waits for its own sessions");  // the thread is left to the process's end
        delete thread;
        QVERIFY(done);
        // Two taken over plus the new one. No question was asked, so the queue never counted this
        // process's own sessions as another load.
        QCOMPARE(sessions.size(), size_t(3));
        QVERIFY(prompts.questions().isEmpty());
        QVERIFY(MutexExists(UploadQueue));
        sessions.clear();
        QVERIFY(!MutexExists(UploadQueue));
    }

    // A session is live while its server lock is held, whoever holds it: a row whose
    // lock another connection holds is not taken over, and is once that connection ends.
    void serverLockKeepsASessionLive()
    {
        TDbConnection observer;
        observer.Open(db_->connectionString());
        // IS_USED_LOCK runs on observer, a separate connection, so it shows whether any connection
        // holds the session's server lock.
        auto used = [&](const QString& guid) {
            return observer.QueryValue(QStringLiteral("SELECT IS_USED_LOCK('%1') IS NOT NULL")
                                           .arg(TSessionHelper::ServerLockName(guid)))
                       .value_or(QString()) == QLatin1String("1");
        };
        {
            TSessionHelper session(conn_, Login, QStringLiteral("detaillist"), 5);
            // The lock name stays within the server's 64-character limit, and the lock is held
            // from construction, before any attempt.
            QVERIFY(TSessionHelper::ServerLockName(session.Guid()).size() <= 64);
            QVERIFY(used(session.Guid()));
            session.StartAttempt();
        }
        const QString kept = value(QStringLiteral("SELECT guid FROM upload_sessions"));
        // Destroying the session lets the lock go, though its row stays.
        QVERIFY(!used(kept));

        // A hand-written row whose lock owner will take; the earlier row is deleted so this one is
        // the only candidate.
        const QString guid = NewGuidString();
        conn_.Execute(QStringLiteral("INSERT INTO upload_sessions (sid, login, guid, tableName, listId) "
                                     "VALUES ('%1', '%2', '%3', 'pricelist', 1)")
                          .arg(TSessionHelper::GetUserSid(), Login, guid));
        conn_.Execute(QStringLiteral("DELETE FROM upload_sessions WHERE guid = '%1'").arg(kept));
        TDbConnection owner;
        owner.Open(db_->connectionString());
        // GET_LOCK with a zero timeout returns 1 when owner gets the lock at once.
        QCOMPARE(owner.QueryValue(QStringLiteral("SELECT GET_LOCK('%1', 0)").arg(TSessionHelper::ServerLockName(guid))),
                 std::optional<QString>(QStringLiteral("1")));
        QVERIFY(!TSessionHelper::FindInterrupted(conn_, Login));
        // The local lock was given back: only the server lock kept the session.
        QVERIFY(!MutexExists(guid));

        owner.Close();
        // The server frees the owner's lock once that connection ends; the retry waits for it.
        QTRY_VERIFY(!used(guid));
        std::unique_ptr<TSessionHelper> found = TSessionHelper::FindInterrupted(conn_, Login);
        QVERIFY(found);
        QCOMPARE(found->Guid(), guid);
        // Taking the session over takes its server lock too, and destroying the object frees it.
        QVERIFY(used(guid));
        found.reset();
        QVERIFY(!used(guid));
    }
};

QTEST_GUILESS_MAIN(TestSessionHelper)
#include "tst_sessionhelper.moc"
