#include "app/namedlock.h"
#include "app/utils.h"

#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace velmar;

class TestNamedLock : public QObject {
    Q_OBJECT

    QString uniqueName() const
    {
        return QStringLiteral("test-lock-") + NewGuidString();
    }

private Q_SLOTS:
    void excludesASecondHolder()
    {
        const QString name = uniqueName();
        QVERIFY(!MutexExists(name));
        TNamedLock a(name);
        QVERIFY(a.Lock());
        QVERIFY(MutexExists(name));
        TNamedLock b(name);
        QVERIFY(!b.TryLock());
        QVERIFY(!b.Lock(100));
        a.Unlock();
        QVERIFY(!MutexExists(name));
        QVERIFY(b.TryLock());
        QVERIFY(MutexExists(name));
    }

    // Running copies mark themselves without waiting for each other, and are still seen.
    void sharedHoldersCoexist()
    {
        const QString name = uniqueName();
        TNamedLock first(name), second(name);
        QVERIFY(first.LockShared());
        QVERIFY(second.LockShared());
        QVERIFY(MutexExists(name));
        first.Unlock();
        QVERIFY(MutexExists(name));
        TNamedLock exclusive(name);
        QVERIFY(!exclusive.TryLock());
        second.Unlock();
        QVERIFY(!MutexExists(name));
    }

    void namesThatLookLikePaths()
    {
        // Whatever the name, the lock stays inside the lock directory.
        for (const QString& name : {QStringLiteral("../../etc/x"), QStringLiteral("a/b"),
                                    QStringLiteral("."), QStringLiteral("{GUID}")}) {
            TNamedLock lock(name);
            QVERIFY2(lock.Lock(1000), qPrintable(name));
            QVERIFY(MutexExists(name));
        }
    }

    // A waiter gets the lock as soon as the holder lets go, and only then.
    void waiterInAnotherThread()
    {
        const QString name = uniqueName();
        TNamedLock holder(name);
        QVERIFY(holder.Lock());
        std::atomic<bool> acquired{false};
        QThread* waiter = QThread::create([&] {
            TNamedLock lock(name);
            lock.Lock();
            acquired = true;
        });
        waiter->start();
        QTest::qWait(200);
        QVERIFY(!acquired);
        holder.Unlock();
        QVERIFY(waiter->wait(5000));
        QVERIFY(acquired);
        delete waiter;
    }

    // A lock held by a process that died counts as free.
    void deadHolderHoldsNothing()
    {
        const QString name = uniqueName();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMAR_TEST_HOLD_LOCK"), name);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("holdLockChild")});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY(MutexExists(name));
        TNamedLock lock(name);
        QVERIFY(!lock.TryLock());
        child.kill();
        QVERIFY(child.waitForFinished());
        QVERIFY(!MutexExists(name));
        QVERIFY(lock.TryLock());
    }

    // Run by deadHolderHoldsNothing in a child process, which is killed while it waits.
    void holdLockChild()
    {
        const QString name = qEnvironmentVariable("VELMAR_TEST_HOLD_LOCK");
        if (name.isEmpty())
            return;
        TNamedLock lock(name);
        QVERIFY(lock.Lock());
        QThread::sleep(60);
    }
};

QTEST_GUILESS_MAIN(TestNamedLock)
#include "tst_namedlock.moc"
