/*
 * Qt tests for TDbConnection, TDbQuery and the SQL quoting helpers. Each slot, and each data row
 * of a data-driven slot, gets a fresh test database with one cp1251 InnoDB table t. Between them
 * they check several things: quoted values reach the server byte for byte, columns read by name
 * convert to the right types, and affected-row counts and empty results are reported. They also
 * cover commit and rollback, the guard that lets one thread at a time use a connection, and the
 * refusal of statements that would commit implicitly inside a transaction.
 */
#include "base/codepage.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"
#include "testdatabase.h"

#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <thread>

using namespace velmar;
using velmar::test::TestDatabase;

class TestDbConnection : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> db_;
    // Opened in init and closed in cleanup. The thread test lends it to a worker for a while.
    TDbConnection conn_;

private Q_SLOTS:
    void init()
    {
        db_ = std::make_unique<TestDatabase>(TestDatabase::Layout::Empty);
        conn_.Open(db_->connectionString());
        // The cp1251 charset lets stored bytes be compared with ToCp1251 of the value. InnoDB is
        // needed for the transaction and rollback slots.
        conn_.Execute(QStringLiteral(
            "CREATE TABLE t (id int AUTO_INCREMENT PRIMARY KEY, name mediumtext, price decimal(15,2),"
            " weight double, made datetime, n bigint) ENGINE=InnoDB DEFAULT CHARSET=cp1251"));
    }
    void cleanup()
    {
        conn_.Close();
        db_.reset();
    }

    // Whatever a file or a person hands us arrives as data and never changes the statement.
    void quotedValuesArriveIntact_data()
    {
        // Each row is a value that quoting must carry through unchanged.
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("OC 90");
        QTest::newRow("quote") << QStringLiteral("O'Reilly");
        QTest::newRow("injection") << QStringLiteral("'); DROP TABLE t; --");
        QTest::newRow("backslash quote") << QStringLiteral("a\\'b, 'c");
        QTest::newRow("trailing backslash") << QStringLiteral("path\\");
        QTest::newRow("placeholder look-alike") << QStringLiteral("a ' :name b :1 ':x'");
        QTest::newRow("double quotes") << QStringLiteral("\"x\" \"\"");
        // The literal is split after \x1A so that "d" is not read as another hex digit of the
        // escape.
        QTest::newRow("control characters") << QStringLiteral("a\r\nb\tc\x1A" "d");
        // The NUL is appended as a QChar so the value really contains it in the middle.
        QTest::newRow("nul") << QString(QStringLiteral("a")).append(QChar(0)).append(QStringLiteral("b"));
        QTest::newRow("cyrillic") << QStringLiteral("Фильтр масляный «ВАЗ» Ёё №5");
        // 65536 apostrophes, each of which quoting has to escape.
        QTest::newRow("64 KB") << QString(65536, QLatin1Char('\''));
        // An empty value must be stored as empty text, not NULL. HEX of it is "", while a NULL
        // would read as "<null>" and fail the compare.
        QTest::newRow("empty") << QString();
    }
    void quotedValuesArriveIntact()
    {
        QFETCH(QString, value);
        // Execute returns the number of affected rows, one for this insert.
        QCOMPARE(conn_.Execute(QStringLiteral("INSERT INTO t (name) VALUES (%1)").arg(SqlQuote(value))), 1);
        QCOMPARE(conn_.QueryValue(QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("1"));
        // Stored bytes, compared in hex: a NUL would end a text read early.
        QCOMPARE(conn_.QueryValue(QStringLiteral("SELECT HEX(name) FROM t")).value_or(QStringLiteral("<null>")),
                 QString::fromLatin1(ToCp1251(value).toHex().toUpper()));
        // The same quoted value in a WHERE finds the row, so quoting holds for comparisons as well
        // as inserts.
        QCOMPARE(conn_.QueryValue(QStringLiteral("SELECT COUNT(*) FROM t WHERE name = %1").arg(SqlQuote(value))),
                 QStringLiteral("1"));
    }

    void readsColumnsByNameAndType()
    {
        conn_.Execute(QStringLiteral(
            "INSERT INTO t (name, price, weight, made, n) VALUES ('a', 1234.50, 0.125, '2024-03-05 09:07:02', 9007199254740993),"
            " (NULL, NULL, NULL, NULL, NULL)"));
        TDbQuery q = conn_.Query(QStringLiteral("SELECT id, name, price, weight, made, n FROM t ORDER BY id"));
        QCOMPARE(q.ColumnNames(),
                 (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("price"),
                              QStringLiteral("weight"), QStringLiteral("made"), QStringLiteral("n")}));
        QVERIFY(q.Next());
        QCOMPARE(q.Text(QStringLiteral("NAME")), QStringLiteral("a"));
        // The decimal 1234.50 reads as text "1234.5": the number comes without the trailing zero.
        QCOMPARE(q.Text(QStringLiteral("price")), QStringLiteral("1234.5"));
        QCOMPARE(q.Double(QStringLiteral("price")), 1234.5);
        QCOMPARE(q.Double(QStringLiteral("weight")), 0.125);
        QCOMPARE(q.DateTime(QStringLiteral("made")), QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)));
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. Reading it through a
        // double would come back one lower.
        QCOMPARE(q.Int(QStringLiteral("n")), Q_INT64_C(9007199254740993));
        QVERIFY(!q.IsNull(QStringLiteral("name")));
        QVERIFY(q.Next());
        for (const QString& c : {QStringLiteral("name"), QStringLiteral("price"), QStringLiteral("made")})
            QVERIFY(q.IsNull(c));
        // Text of a NULL column is an empty QString.
        QCOMPARE(q.Text(QStringLiteral("name")), QString());
        QVERIFY(!q.Next());
        // An unknown column name throws rather than returning an empty value.
        QVERIFY_THROWS_EXCEPTION(TDbError, q.Text(QStringLiteral("missing")));
    }

    void affectedRowsAndEmptyResults()
    {
        conn_.Execute(QStringLiteral("INSERT INTO t (name) VALUES ('a'), ('b'), ('c')"));
        // Two of the three rows match, so the count is 2. The DELETE below matches none and
        // returns 0.
        QCOMPARE(conn_.Execute(QStringLiteral("UPDATE t SET name = 'x' WHERE name <> 'c'")), 2);
        QCOMPARE(conn_.Execute(QStringLiteral("DELETE FROM t WHERE name = 'none'")), 0);
        TDbQuery empty = conn_.Query(QStringLiteral("SELECT name FROM t WHERE 1 = 0"));
        QVERIFY(!empty.Next());
        // With no row, QueryValue returns nullopt, not an empty string.
        QCOMPARE(conn_.QueryValue(QStringLiteral("SELECT name FROM t WHERE 1 = 0")), std::nullopt);
    }

    void transactions()
    {
        conn_.BeginTransaction();
        QVERIFY(conn_.InTransaction());
        conn_.Execute(QStringLiteral("INSERT INTO t (name) VALUES ('rolled back')"));
        conn_.Rollback();
        QVERIFY(!conn_.InTransaction());
        conn_.BeginTransaction();
        conn_.Execute(QStringLiteral("INSERT INTO t (name) VALUES ('kept')"));
        conn_.Commit();
        // GROUP_CONCAT over the one remaining row gives just "kept", so the rolled-back insert
        // left nothing.
        QCOMPARE(conn_.QueryValue(QStringLiteral("SELECT GROUP_CONCAT(name) FROM t")), QStringLiteral("kept"));
    }

    // A worker that took the connection over is its only user until it ends: a statement
    // from another thread meanwhile is refused before it reaches the server.
    void oneThreadUsesItAtATime()
    {
        // Handshake: 1 means the worker holds the connection and has inserted, and 2 means the
        // main thread has finished its refused attempts.
        std::atomic<int> stage{0};
        QString workerSaw;
        std::thread worker([&] {
            // The connection belongs to this thread while use lives, which is until the lambda
            // returns.
            TDbConnection::TWorkerUse use(conn_);
            conn_.Execute(QStringLiteral("INSERT INTO t (name) VALUES ('worker')"));
            stage = 1;
            while (stage != 2)
                std::this_thread::yield();
            // This read comes after the main thread's refused insert. Seeing only "worker" shows
            // that insert never reached the server.
            workerSaw = conn_.QueryValue(QStringLiteral("SELECT GROUP_CONCAT(name) FROM t")).value_or(QString());
        });
        // A failed check below still lets the worker end.
        auto release = qScopeGuard([&] {
            // Setting the stage before joining is what lets a worker stuck in its wait loop
            // finish.
            stage = 2;
            if (worker.joinable())
                worker.join();
        });
        while (stage != 1)
            std::this_thread::yield();
        // Each of the two refused calls below logs the critical message once, so it is ignored
        // twice in advance.
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtCriticalMsg, "a database connection was used by a thread while another one held it");
        QVERIFY_THROWS_EXCEPTION(TDbError, conn_.Execute(QStringLiteral("INSERT INTO t (name) VALUES ('main')")));
        // Closing from another thread is refused too, not only statements.
        QVERIFY_THROWS_EXCEPTION(TDbError, conn_.Close());
        // The guard is dropped so the remaining checks run after an ordinary join.
        release.dismiss();
        stage = 2;
        worker.join();
        QCOMPARE(workerSaw, QStringLiteral("worker"));
        // Handed back when the worker ended.
        conn_.Execute(QStringLiteral("INSERT INTO t (name) VALUES ('main')"));
        // Two rows: the worker's and the main thread's second insert.
        QCOMPARE(conn_.QueryValue(QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("2"));
    }

    // What the guard refuses inside a transaction is exactly what the server would commit
    // implicitly: each statement is also run with the guard lifted, and a rollback then
    // shows whether the row inserted before it survived.
    void implicitCommitsAreRefusedInsideATransaction_data()
    {
        QTest::addColumn<QString>("sql");
        // Whether the server commits implicitly on this statement.
        QTest::addColumn<bool>("commits");
        QTest::newRow("alter") << QStringLiteral("ALTER TABLE t ADD COLUMN c int") << true;
        QTest::newRow("create table") << QStringLiteral("CREATE TABLE u (a int)") << true;
        QTest::newRow("create table select") << QStringLiteral("create table u engine=innodb select * from t") << true;
        QTest::newRow("drop table") << QStringLiteral("DROP TABLE IF EXISTS no_such_table") << true;
        QTest::newRow("create index") << QStringLiteral("CREATE INDEX i ON t (n)") << true;
        QTest::newRow("truncate") << QStringLiteral("TRUNCATE TABLE aux") << true;
        QTest::newRow("rename") << QStringLiteral("RENAME TABLE aux TO aux2") << true;
        QTest::newRow("autocommit on") << QStringLiteral("SET AUTOCOMMIT=1") << true;
        // Leading comments, block or line, are skipped before the statement is classified.
        QTest::newRow("comment first") << QStringLiteral("/* step */ alter table t add column c int") << true;
        QTest::newRow("line comment first") << QStringLiteral("-- step\n  Drop Table if exists no_such_table") << true;
        // Per the data, temporary-table statements, SET AUTOCOMMIT=0, foreign_key_checks and plain
        // updates do not commit. They run inside the transaction and are undone with it.
        QTest::newRow("temporary table") << QStringLiteral("CREATE TEMPORARY TABLE tt (a int, INDEX (a))") << false;
        QTest::newRow("temporary select") << QStringLiteral("CREATE TEMPORARY TABLE tt (INDEX k (id)) SELECT id FROM t")
                                          << false;
        QTest::newRow("replace temporary") << QStringLiteral("CREATE OR REPLACE TEMPORARY TABLE tt (a int)") << false;
        QTest::newRow("drop temporary") << QStringLiteral("DROP TEMPORARY TABLE IF EXISTS tt") << false;
        QTest::newRow("autocommit off") << QStringLiteral("SET AUTOCOMMIT=0") << false;
        QTest::newRow("key checks") << QStringLiteral("set foreign_key_checks = 0") << false;
        QTest::newRow("update") << QStringLiteral("UPDATE t SET n = 1") << false;
        // Keywords inside a string literal do not count.
        QTest::newRow("words in a value") << QStringLiteral("UPDATE t SET name = 'CREATE TABLE x'") << false;
    }
    void implicitCommitsAreRefusedInsideATransaction()
    {
        QFETCH(QString, sql);
        QFETCH(bool, commits);
        // The classification works on the text alone, before anything is run.
        QCOMPARE(TDbConnection::CommitsImplicitly(sql), commits);
        // aux is created before the transaction begins, for the TRUNCATE and RENAME rows.
        conn_.Execute(QStringLiteral("CREATE TABLE aux (a int) ENGINE=InnoDB"));
        // With autocommit already off, the "autocommit off" row changes nothing, while "autocommit
        // on" switches it back.
        conn_.Execute(QStringLiteral("SET AUTOCOMMIT=0"));
        conn_.BeginTransaction();
        conn_.Execute(QStringLiteral("INSERT INTO t (name) VALUES ('probe')"));
        if (commits) {
            // First refused by the guard. Then, with TImplicitCommitAllowed in scope, the same
            // statement runs as written, so the server's own behaviour is measured.
            QVERIFY_THROWS_EXCEPTION(TDbError, conn_.Execute(sql));
            TDbConnection::TImplicitCommitAllowed asWritten(conn_);
            conn_.Execute(sql);
        } else {
            conn_.Execute(sql);
        }
        conn_.Rollback();
        // The probe row survives the rollback only if the statement committed it: 1 for committing
        // rows, 0 for the rest.
        QCOMPARE(conn_.QueryValue(QStringLiteral("SELECT COUNT(*) FROM t WHERE name = 'probe'")),
                 commits ? QStringLiteral("1") : QStringLiteral("0"));
    }

    void errorsCarryTheServersText()
    {
        try {
            conn_.Execute(QStringLiteral("INSERT INTO missing_table VALUES (1)"));
            QFAIL("no error");
        } catch (const TDbError& e) {
            // The server's error text, which names the missing table, is carried in the exception
            // message.
            QVERIFY2(e.Message().contains(QStringLiteral("missing_table")), qPrintable(e.Message()));
        }
        TDbConnection closed;
        // A connection that was never opened throws instead of running the statement.
        QVERIFY_THROWS_EXCEPTION(TDbError, closed.Execute(QStringLiteral("SELECT 1")));
        // A failed open throws too, here for a driver that does not exist.
        QVERIFY_THROWS_EXCEPTION(TDbError, closed.Open(QStringLiteral("DRIVER={No Such Driver}")));
    }

    void identifiers()
    {
        QCOMPARE(SqlIdentifier(u"upload_session_12"), QStringLiteral("`upload_session_12`"));
        // The identifier is wrapped in backticks, and a backtick inside it is doubled.
        QCOMPARE(SqlIdentifier(u"a`b"), QStringLiteral("`a``b`"));
    }
};

QTEST_GUILESS_MAIN(TestDbConnection)
#include "tst_dbconnection.moc"
