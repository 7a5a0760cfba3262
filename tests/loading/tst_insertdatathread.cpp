#include "db/dbconnection.h"
#include "loading/insertdatathread.h"
#include "loading/insertqueue.h"
#include "loading/sessionhelper.h"
#include "testdatabase.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <soci/soci.h>

#include <atomic>
#include <memory>

using namespace velmar;
using velmar::test::TestDatabase;

namespace {

using Progress = QList<QPair<int, int>>;  // (loaded, rows stored when it was recorded)

QString tuple(int row)
{
    return QStringLiteral("%1, 'код-%1'").arg(row);
}

}  // namespace

// A load's work table and session on the private server. Every change of the session's
// `loaded` is logged by a trigger together with the number of rows stored at that moment,
// so the order of the progress statements and their place after their batches show.
class LoadFixture {
public:
    LoadFixture()
    {
        // The session holds its lock on the server through the connection: opened first.
        conn_.Open(db_.connectionString());
        session_ = std::make_unique<TSessionHelper>(conn_, QStringLiteral("op"), QStringLiteral("detaillist"), 5);
        session_->StartAttempt();
        table_ = QStringLiteral("upload_session_%1").arg(session_->Id());
        conn_.Execute(QStringLiteral("CREATE TABLE %1 (n INT, code VARCHAR(20)) ENGINE=InnoDB "
                                     "DEFAULT CHARSET=cp1251").arg(table_));
        conn_.Execute(QStringLiteral("CREATE TABLE progress_log (seq INT AUTO_INCREMENT PRIMARY KEY, "
                                     "loaded INT, stored INT) ENGINE=InnoDB"));
        conn_.Execute(QStringLiteral("CREATE TRIGGER progress_logger AFTER UPDATE ON upload_sessions "
                                     "FOR EACH ROW INSERT INTO progress_log (loaded, stored) "
                                     "SELECT NEW.loaded, COUNT(*) FROM %1").arg(table_));
    }

    TestDatabase& db() { return db_; }
    const QString& table() const { return table_; }

    TInsertUnit unit(int firstRow, int rows)
    {
        TInsertBatch batch(table_, QStringLiteral("n, code"));
        for (int row = firstRow; row < firstRow + rows; ++row)
            batch.Append(tuple(row));
        return {batch.Take(), session_->ProgressStatement(firstRow + rows), QByteArray()};
    }

    // The load thread's side: rows go into batches that are handed over when due, each
    // with the progress statement of the rows consumed so far.
    void feed(TInsertQueue& queue, TInsertDataThread& inserter, int rows)
    {
        TInsertBatch batch(table_, QStringLiteral("n, code"));
        for (int row = 0; row < rows; ++row) {
            batch.Append(tuple(row));
            if (batch.IsDue(row + 1 == rows)) {
                if (!queue.Push({batch.Take(), session_->ProgressStatement(row + 1), QByteArray()}) || inserter.Failed())
                    return;
            }
        }
    }

    int stored() { return value(QStringLiteral("SELECT COUNT(*) FROM ") + table_); }
    int loaded() { return value(QStringLiteral("SELECT loaded FROM upload_sessions WHERE id = %1").arg(session_->Id())); }
    Progress progress()
    {
        Progress out;
        TDbQuery q = conn_.Query(QStringLiteral("SELECT loaded, stored FROM progress_log ORDER BY seq"));
        while (q.Next())
            out << qMakePair(int(q.Int(0)), int(q.Int(1)));
        return out;
    }
    // Holds the work table so that the inserter waits inside its first statement.
    void lockTable() { db_.sql() << (QStringLiteral("LOCK TABLES ") + table_ + QStringLiteral(" WRITE")).toStdString(); }
    void unlockTables() { db_.sql() << "UNLOCK TABLES"; }

private:
    int value(const QString& sql) { return conn_.QueryValue(sql).value_or(QStringLiteral("-1")).toInt(); }

    TestDatabase db_;
    TDbConnection conn_;
    std::unique_ptr<TSessionHelper> session_;
    QString table_;
};

class TestInsertDataThread : public QObject {
    Q_OBJECT

    QTemporaryDir locks_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(locks_.isValid());
        qputenv("VELMAR_LOCK_DIR", locks_.path().toLocal8Bit());
    }

    void batchStatement()
    {
        TInsertBatch batch(QStringLiteral("upload_session_7"), QStringLiteral("code, name"));
        QVERIFY(batch.IsEmpty());
        batch.Append(QStringLiteral("'A1', 'фильтр'"));
        batch.Append(QStringLiteral("'B2', NULL"));
        QCOMPARE(batch.TupleCount(), 2);
        QCOMPARE(batch.Take(), QStringLiteral("INSERT INTO upload_session_7 (code, name) VALUES  ('A1', 'фильтр'), ('B2', NULL)"));
        QVERIFY(batch.IsEmpty());
        batch.Append(QStringLiteral("'C3', ''"));
        QCOMPARE(batch.Take(), QStringLiteral("INSERT INTO upload_session_7 (code, name) VALUES  ('C3', '')"));
    }

    void batchIsDue_data()
    {
        QTest::addColumn<int>("tuples");
        QTest::addColumn<bool>("exhausted");
        QTest::addColumn<bool>("due");
        QTest::newRow("nothing at the end") << 0 << true << false;
        QTest::newRow("one at the end") << 1 << true << true;
        QTest::newRow("500 during the file") << 500 << false << false;
        QTest::newRow("501 during the file") << 501 << false << true;
    }
    void batchIsDue()
    {
        QFETCH(int, tuples);
        QFETCH(bool, exhausted);
        QFETCH(bool, due);
        TInsertBatch batch(QStringLiteral("t"), QStringLiteral("n"));
        for (int i = 0; i < tuples; ++i)
            batch.Append(QString::number(i));
        QCOMPARE(batch.IsDue(exhausted), due);
    }

    void batchesAndProgress_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<Progress>("progress");
        QTest::newRow("no rows") << 0 << Progress{};
        QTest::newRow("1") << 1 << Progress{{1, 1}};
        QTest::newRow("501") << 501 << Progress{{501, 501}};
        QTest::newRow("1002") << 1002 << Progress{{501, 501}, {1002, 1002}};
        QTest::newRow("1003") << 1003 << Progress{{501, 501}, {1002, 1002}, {1003, 1003}};
    }
    void batchesAndProgress()
    {
        QFETCH(int, rows);
        QFETCH(Progress, progress);
        LoadFixture f;
        TInsertQueue queue;
        TInsertDataThread inserter(f.db().connectionString());
        inserter.Start(queue);
        f.feed(queue, inserter, rows);
        inserter.Finish();
        inserter.Wait();
        QVERIFY2(!inserter.Failed(), qPrintable(inserter.ErrorText()));
        QCOMPARE(f.progress(), progress);
        QCOMPARE(f.stored(), rows);
        QCOMPARE(f.loaded(), rows);
    }

    // The unit that fails leaves nothing behind, not even half of itself; the units after
    // it are not run, and the reader learns of it at its next hand-over.
    void failureStopsTheInserter_data()
    {
        QTest::addColumn<bool>("insertFails");
        QTest::newRow("the batch fails") << true;
        QTest::newRow("its progress statement fails") << false;
    }
    void failureStopsTheInserter()
    {
        QFETCH(bool, insertFails);
        LoadFixture f;
        TInsertQueue queue;
        QVERIFY(queue.Push(f.unit(0, 501)));
        TInsertUnit bad = f.unit(501, 501);
        if (insertFails)
            bad.insert += QStringLiteral(", (1, 'x', 'one too many')");
        else
            bad.progress.replace(QStringLiteral("loaded"), QStringLiteral("no_such_column"));
        QVERIFY(queue.Push(bad));
        QVERIFY(queue.Push(f.unit(1002, 1)));

        TInsertDataThread inserter(f.db().connectionString());
        inserter.Start(queue);
        inserter.Finish();
        inserter.Wait();

        QVERIFY(inserter.Failed());
        QVERIFY2(inserter.ErrorText().startsWith(QStringLiteral("Ошибка записи данных во временную таблицу: ")),
                 qPrintable(inserter.ErrorText()));
        const QString serverSays = insertFails ? QStringLiteral("Column count doesn't match value count")
                                               : QStringLiteral("Unknown column 'no_such_column'");
        QVERIFY2(inserter.ErrorText().contains(serverSays), qPrintable(inserter.ErrorText()));
        // The server's message, not the statement it refused.
        QVERIFY2(!inserter.ErrorText().contains(QStringLiteral("'код-")), qPrintable(inserter.ErrorText()));
        QVERIFY2(inserter.ErrorText().size() < 300, qPrintable(inserter.ErrorText()));
        QCOMPARE(f.stored(), 501);
        QCOMPARE(f.loaded(), 501);
        QCOMPARE(f.progress(), (Progress{{501, 501}}));
        QVERIFY(!queue.Push(f.unit(1003, 1)));
    }

    void unreachableServerFails()
    {
        LoadFixture f;
        OdbcAccount account = f.db().account();
        account.password += QStringLiteral("-wrong");
        TInsertQueue queue;
        QVERIFY(queue.Push(f.unit(0, 1)));
        TInsertDataThread inserter(account.connectionString());
        inserter.Start(queue);
        inserter.Finish();
        inserter.Wait();
        QVERIFY(inserter.Failed());
        QVERIFY2(inserter.ErrorText().startsWith(QStringLiteral("Ошибка записи данных во временную таблицу: ")),
                 qPrintable(inserter.ErrorText()));
        QCOMPARE(f.stored(), 0);
    }

    // Cancel while the server works on a batch: that batch and its progress complete, the
    // queued ones never run, and cancelling is no failure.
    void cancelFinishesTheCurrentUnitOnly()
    {
        LoadFixture f;
        TInsertQueue queue;
        for (int i = 0; i < 3; ++i)
            QVERIFY(queue.Push(f.unit(i * 501, 501)));
        f.lockTable();
        TInsertDataThread inserter(f.db().connectionString());
        inserter.Start(queue);
        QTRY_COMPARE(queue.Count(), std::size_t(2));
        inserter.Cancel();
        QVERIFY(queue.IsEmpty());
        f.unlockTables();
        inserter.Wait();
        QVERIFY(!inserter.Failed());
        QCOMPARE(f.stored(), 501);
        QCOMPARE(f.loaded(), 501);
        QCOMPARE(f.progress(), (Progress{{501, 501}}));
        QVERIFY(!queue.Push(f.unit(1503, 1)));
    }

    // A server slower than the reader makes the reader wait: the queue never holds more
    // than its capacity, and nothing is lost once the server catches up.
    void readerWaitsForASlowServer()
    {
        constexpr int units = 10;
        LoadFixture f;
        TInsertQueue queue(2);
        TInsertDataThread inserter(f.db().connectionString());
        f.lockTable();
        inserter.Start(queue);
        std::atomic<int> pushed{0};
        QThread* reader = QThread::create([&] {
            for (int i = 0; i < units; ++i) {
                if (!queue.Push(f.unit(i * 501, 501)))
                    return;
                ++pushed;
            }
        });
        reader->start();
        // One unit is inside the server, two wait in the queue, the reader waits for room.
        QTRY_COMPARE(pushed.load(), 3);
        QCOMPARE(queue.Count(), std::size_t(2));
        QTest::qWait(200);
        QCOMPARE(pushed.load(), 3);
        f.unlockTables();
        QVERIFY(reader->wait(60000));
        delete reader;
        inserter.Finish();
        inserter.Wait();
        QVERIFY2(!inserter.Failed(), qPrintable(inserter.ErrorText()));
        QCOMPARE(pushed.load(), units);
        QCOMPARE(f.stored(), units * 501);
        QCOMPARE(f.loaded(), units * 501);
    }

    // An inserter dropped while it still runs stops and is waited for.
    void destroyedWhileRunning()
    {
        LoadFixture f;
        TInsertQueue queue;
        {
            TInsertDataThread inserter(f.db().connectionString());
            inserter.Start(queue);
            QVERIFY(queue.Push(f.unit(0, 501)));
        }
        QVERIFY(f.stored() == 0 || f.stored() == 501);
        QCOMPARE(f.loaded(), f.stored());
    }
};

QTEST_GUILESS_MAIN(TestInsertDataThread)
#include "tst_insertdatathread.moc"
