/*
 * Tests the TestDatabase fixture. Both of its databases exist while it lives and are gone once it
 * is destroyed. Two fixtures in one process get separate databases. Two copies of this binary
 * running at once keep their rows apart. For that last case, the binary starts itself twice with
 * only childWorkload selected, and an environment variable makes that function do its work.
 */
#include "testdatabase.h"

#include <QProcess>
#include <QTest>

#include <soci/soci.h>

using velmar::test::TestDatabase;

namespace {

int countRows(soci::session& s, const std::string& table)
{
    int n = -1;
    s << "SELECT COUNT(*) FROM " + table, soci::into(n);
    return n;
}

}  // namespace

// The fixture every database test stands on: fresh databases, never shared, always dropped.
class TestTestDatabase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void databasesAreDroppedAfterwards()
    {
        // The names are declared outside the block so that they can still be checked after the
        // fixture's destructor has run.
        QString loader, shop;
        {
            TestDatabase db;
            loader = db.loaderDatabase();
            shop = db.shopDatabase();
            QVERIFY(TestDatabase::databaseExists(loader));
            QVERIFY(TestDatabase::databaseExists(shop));
            QVERIFY(loader != shop);
        }
        QVERIFY(!TestDatabase::databaseExists(loader));
        QVERIFY(!TestDatabase::databaseExists(shop));
    }

    void twoFixturesDoNotShareData()
    {
        TestDatabase a;
        TestDatabase b;
        QVERIFY(a.loaderDatabase() != b.loaderDatabase());
        // Both fixtures start with an empty producers table, so the count in b stays 0 only if a's
        // insert went to another database.
        a.sql() << "INSERT INTO producers(prd_name) VALUES('A')";
        QCOMPARE(countRows(a.sql(), "producers"), 1);
        QCOMPARE(countRows(b.sql(), "producers"), 0);
    }

    // Two test processes at once: each works in its own databases while the other does.
    void parallelProcessesStayApart()
    {
        QList<QProcess*> children;
        for (int i = 0; i < 2; ++i) {
            auto* p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VELMAR_TEST_CHILD"), QStringLiteral("1"));
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            // Both children are started before either one is waited on, so their workloads
            // overlap. The argument tells QTest to run only childWorkload in the child.
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("childWorkload")});
            children << p;
        }
        for (QProcess* p : children) {
            QVERIFY(p->waitForFinished(60000));
            const QByteArray output = p->readAll();
            QVERIFY2(p->exitCode() == 0, output.constData());
            QVERIFY2(output.contains("PASS   : TestTestDatabase::childWorkload"), output.constData());
        }
        // The processes are parented to this object. If a QVERIFY above returns early, they are
        // freed with the test object instead of here.
        qDeleteAll(children);
    }

    // Run by parallelProcessesStayApart in a child process; a no-op otherwise.
    void childWorkload()
    {
        // In a normal run the function returns at once and is counted as passed.
        if (qEnvironmentVariableIsEmpty("VELMAR_TEST_CHILD"))
            return;
        TestDatabase db;
        soci::session& s = db.sql();
        // The process id prefixes every name, so each child can count its own rows.
        const std::string me = std::to_string(QCoreApplication::applicationPid());
        for (int i = 0; i < 20; ++i) {
            s << "INSERT INTO producers(prd_name) VALUES('" + me + "_" + std::to_string(i) + "')";
            // The wait yields between inserts so that the two children's writes interleave.
            QTest::qWait(10);
        }
        int mine = 0;
        // The C++ "\\_" reaches SQL as "\_", which escapes the LIKE wildcard "_", so only names
        // that start with this pid and a real underscore match.
        s << "SELECT COUNT(*) FROM producers WHERE prd_name LIKE '" + me + "\\_%'", soci::into(mine);
        QCOMPARE(mine, 20);
        // A total equal to this child's 20 rows shows that none of the other child's rows arrived
        // here.
        QCOMPARE(countRows(s, "producers"), 20);
    }
};

QTEST_GUILESS_MAIN(TestTestDatabase)
#include "tst_testdatabase.moc"
