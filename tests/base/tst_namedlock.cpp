/*
 * Tests TNamedLock, a lock across processes that is keyed by a name and backed by a file in a lock
 * directory, together with MutexExists, which reports whether anyone holds a name, and
 * TNamedLockGuard. The directory comes from VELMAR_LOCK_DIR; when that is unset, a per-user path
 * under /tmp is used, as copiesOfOneUserShareTheLocks checks, and LockDirectoryFor swaps the
 * variable for one scope. Several tests rerun this binary with holdLockChild or tryLockChild and
 * pass the lock name in an environment variable, so a holder or a rival lives in another process.
 */
#include "base/error.h"
#include "base/namedlock.h"
#include "base/utils.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <climits>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmar;

namespace {

// Points the locks of this process at another directory for one scope.
class LockDirectoryFor {
public:
    // Keeps the old value so the destructor can put it back when the scope ends.
    explicit LockDirectoryFor(const QByteArray& path) : saved_(qgetenv("VELMAR_LOCK_DIR"))
    {
        qputenv("VELMAR_LOCK_DIR", path);
    }
    ~LockDirectoryFor() { qputenv("VELMAR_LOCK_DIR", saved_); }
    // Copying is deleted so that exactly one object restores the saved value.
    LockDirectoryFor(const LockDirectoryFor&) = delete;
    LockDirectoryFor& operator=(const LockDirectoryFor&) = delete;

private:
    QByteArray saved_;
};

}  // namespace

class TestNamedLock : public QObject {
    Q_OBJECT

    QString uniqueName() const
    {
        // A new GUID on each call keeps lock names from clashing between tests and runs.
        return QStringLiteral("test-lock-") + NewGuidString();
    }

    // A child process that takes the lock and holds it until it is killed.
    static void StartHolder(QProcess& child, const QString& name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMAR_TEST_HOLD_LOCK"), name);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("holdLockChild")});
        // Waits only for the start, not for the lock; callers poll MutexExists with QTRY_VERIFY.
        QVERIFY(child.waitForStarted());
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
        // While a holds the lock, b fails both without waiting and after a 100 ms wait.
        QVERIFY(!b.TryLock());
        QVERIFY(!b.Lock(100));
        a.Unlock();
        // After Unlock the name no longer shows as held.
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
        // The name stays held until the last shared holder lets go, and an exclusive TryLock fails
        // while any shared holder remains.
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
            // Names with slashes or dots, such as "../../etc/x", must still lock, because FileName
            // turns them into one file name (longNames shows '/' becoming "%2f").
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
        // Atomic, because the waiter thread writes it while the test thread reads it.
        std::atomic<bool> acquired{false};
        QThread* waiter = QThread::create([&] {
            TNamedLock lock(name);
            lock.Lock();
            acquired = true;
        });
        waiter->start();
        // 200 ms gives the waiter time to block; it must not have got the lock while the holder
        // keeps it.
        QTest::qWait(200);
        QVERIFY(!acquired);
        holder.Unlock();
        // Unlocking must wake the waiter within 5 s.
        QVERIFY(waiter->wait(5000));
        QVERIFY(acquired);
        // The thread from QThread::create has no parent, so it is deleted here once it has
        // finished.
        delete waiter;
    }

    // A lock held by a process that died counts as free.
    void deadHolderHoldsNothing()
    {
        const QString name = uniqueName();
        QProcess child;
        StartHolder(child, name);
        QTRY_VERIFY(MutexExists(name));
        TNamedLock lock(name);
        QVERIFY(!lock.TryLock());
        // Killing gives the child no chance to unlock; the lock must still count as free once the
        // process is gone.
        child.kill();
        QVERIFY(child.waitForFinished());
        QVERIFY(!MutexExists(name));
        QVERIFY(lock.TryLock());
    }

    // Run by deadHolderHoldsNothing in a child process, which is killed while it waits.
    void holdLockChild()
    {
        const QString name = qEnvironmentVariable("VELMAR_TEST_HOLD_LOCK");
        // Returns at once in the ordinary run, where the variable is unset.
        if (name.isEmpty())
            return;
        TNamedLock lock(name);
        QVERIFY(lock.Lock());
        // Keeps the lock for 60 s, long enough for the parent to kill it first.
        QThread::sleep(60);
    }

    // Run by copiesOfOneUserShareTheLocks: fails when it gets the lock it is given.
    void tryLockChild()
    {
        const QString name = qEnvironmentVariable("VELMAR_TEST_TRY_LOCK");
        if (name.isEmpty())
            return;
        // A failed check makes the child exit non-zero, which the parent reads from exitCode.
        QVERIFY(MutexExists(name));
        TNamedLock lock(name);
        QVERIFY(!lock.TryLock());
    }

    // A cron run, a terminal and the desktop of one user have different environments;
    // they still see each other's locks.
    void copiesOfOneUserShareTheLocks()
    {
        QTemporaryDir dirs;
        QVERIFY(dirs.isValid());
        const QString name = uniqueName();
        // Gives each process its own XDG_RUNTIME_DIR and TMPDIR and removes VELMAR_LOCK_DIR, so
        // the default directory is the only place the two can share.
        auto environment = [&](const QString& which) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("VELMAR_LOCK_DIR"));
            const QString runtime = dirs.path() + QStringLiteral("/runtime-") + which;
            const QString tmp = dirs.path() + QStringLiteral("/tmp-") + which;
            QDir().mkpath(runtime);
            QDir().mkpath(tmp);
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            env.insert(QStringLiteral("TMPDIR"), tmp);
            return env;
        };
        QProcess holder;
        QProcessEnvironment holderEnv = environment(QStringLiteral("cron"));
        holderEnv.insert(QStringLiteral("VELMAR_TEST_HOLD_LOCK"), name);
        holder.setProcessEnvironment(holderEnv);
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("holdLockChild")});
        QVERIFY(holder.waitForStarted());
        // The default directory is a fixed path under /tmp with the user id, independent of TMPDIR
        // and XDG_RUNTIME_DIR; its file appearing shows that the holder has locked.
        const QString defaultDir = QStringLiteral("/tmp/velmar-locks-%1").arg(::getuid());
        QTRY_VERIFY(QFile::exists(defaultDir + QLatin1Char('/') + TNamedLock::FileName(name)));

        QProcess other;
        QProcessEnvironment otherEnv = environment(QStringLiteral("desktop"));
        otherEnv.insert(QStringLiteral("VELMAR_TEST_TRY_LOCK"), name);
        other.setProcessEnvironment(otherEnv);
        // Forwarded so the child's failure messages appear in this test's output.
        other.setProcessChannelMode(QProcess::ForwardedChannels);
        other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("tryLockChild")});
        // The rival must finish before the holder is killed, so it tries while the lock is still
        // held.
        QVERIFY(other.waitForFinished(30000));
        holder.kill();
        QVERIFY(holder.waitForFinished());
        // A killed holder leaves its file behind.
        QFile::remove(defaultDir + QLatin1Char('/') + TNamedLock::FileName(name));
        QCOMPARE(other.exitStatus(), QProcess::NormalExit);
        // Exit code 0 means the rival saw the lock and failed to take it.
        QCOMPARE(other.exitCode(), 0);
    }

    // The lock directory is used only when it is a private directory of this user; else
    // nothing locks, and nobody goes on as if it did.
    void unsafeDirectoryIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("open to others") << QStringLiteral("dir0755") << QStringLiteral("права доступа 0755 вместо 0700");
        QTest::newRow("open to the group") << QStringLiteral("dir0750") << QStringLiteral("права доступа 0750 вместо 0700");
        QTest::newRow("symbolic link") << QStringLiteral("link") << QStringLiteral("это символическая ссылка");
        QTest::newRow("plain file") << QStringLiteral("file") << QStringLiteral("это не каталог");
    }
    void unsafeDirectoryIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString dir = base.path() + QStringLiteral("/locks");
        const QByteArray path = QFile::encodeName(dir);
        // The digits after "dir" are parsed as octal, so "dir0755" gives 0755; chmod after mkdir
        // sets the mode regardless of the umask.
        if (kind.startsWith(QLatin1String("dir"))) {
            QVERIFY(::mkdir(path.constData(), 0700) == 0);
            QVERIFY(::chmod(path.constData(), kind.mid(3).toUInt(nullptr, 8)) == 0);
        } else if (kind == QLatin1String("link")) {
            const QByteArray target = QFile::encodeName(base.path() + QStringLiteral("/private"));
            QVERIFY(::mkdir(target.constData(), 0700) == 0);
            // A link to a private 0700 directory is still refused, so the check applies to the
            // link itself.
            QVERIFY(::symlink(target.constData(), path.constData()) == 0);
        } else {
            QFile file(dir);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const LockDirectoryFor locks(path);
        // Every entry point must throw TError with exactly this message, naming the path and the
        // reason.
        const QString expected = QStringLiteral("Каталог блокировок \"%1\" небезопасен: %2").arg(dir, reason);
        // True only for a TError with the expected message; another message is printed and counts
        // as a failure, and so does no throw at all.
        auto refused = [&](const std::function<void()>& use) {
            try {
                use();
            } catch (const TError& e) {
                if (e.Message() == expected)
                    return true;
                qWarning() << e.Message();
            }
            return false;
        };
        const QString name = uniqueName();
        TNamedLock lock(name);
        QVERIFY(refused([&] { lock.Lock(); }));
        QVERIFY(refused([&] { lock.TryLock(); }));
        QVERIFY(refused([&] { lock.LockShared(); }));
        QVERIFY(refused([&] { MutexExists(name); }));
        // The guard must throw from its constructor as well.
        QVERIFY(refused([&] { TNamedLockGuard guard(name); }));
        // A refused Lock leaves the object unlocked.
        QVERIFY(!lock.IsLocked());
    }

    // A killed holder cannot remove its file: the next start sweeps it. Files held, shared
    // or not, stay; the last shared holder removes its file as it lets go.
    void unheldFilesAreSwept()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString dir = base.path() + QStringLiteral("/locks");
        const LockDirectoryFor locks(QFile::encodeName(dir));
        const QString killed = uniqueName(), held = uniqueName(), shared = uniqueName();
        QProcess child;
        StartHolder(child, killed);
        QTRY_VERIFY(MutexExists(killed));
        child.kill();
        QVERIFY(child.waitForFinished());
        // The killed holder could not remove its file, so the file is still there.
        QVERIFY(QFile::exists(dir + QLatin1Char('/') + TNamedLock::FileName(killed)));

        TNamedLock exclusive(held), first(shared), second(shared);
        QVERIFY(exclusive.Lock());
        QVERIFY(first.LockShared());
        QVERIFY(second.LockShared());
        // RemoveUnheld deletes only the files that nobody holds: the killed holder's file goes,
        // while the exclusive and the shared ones stay.
        TNamedLock::RemoveUnheld();
        QStringList kept{TNamedLock::FileName(held), TNamedLock::FileName(shared)};
        kept.sort();
        QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), kept);
        QVERIFY(MutexExists(held) && MutexExists(shared));
        // The file stays while the second shared holder still has it.
        first.Unlock();
        QVERIFY(MutexExists(shared));
        second.Unlock();
        exclusive.Unlock();
        // Once every holder has let go, no files remain, whether the lock was shared or exclusive.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList());
    }

    // A missing directory is made private to the user.
    void directoryIsCreatedPrivate()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString dir = base.path() + QStringLiteral("/locks");
        const LockDirectoryFor locks(QFile::encodeName(dir));
        // With umask 0, the mode of the new directory comes from the lock code alone; the old
        // umask is restored right after.
        const mode_t mask = ::umask(0);
        TNamedLock lock(uniqueName());
        const bool locked = lock.Lock();
        ::umask(mask);
        QVERIFY(locked);
        struct stat st {};
        QVERIFY(::lstat(QFile::encodeName(dir).constData(), &st) == 0);
        QVERIFY(S_ISDIR(st.st_mode));
        // Only the permission bits are compared.
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
    }

    // Deep supplier paths make names longer than a file name may be: they still lock,
    // each long name by itself.
    void longNames()
    {
        QString deep = QStringLiteral("/home/operator/Поставщики");
        // Grows by whole directory names until the path passes 600 characters.
        while (deep.size() < 600)
            deep += QStringLiteral("/Очень длинное имя каталога поставщика");
        const QString first = deep + QStringLiteral("/прайс-1.xlsx");
        const QString second = deep + QStringLiteral("/прайс-2.xlsx");
        // The file name fits in NAME_MAX bytes however long the lock name is; equal names map to
        // equal file names, different names to different ones, and the readable prefix keeps '/'
        // as "%2f".
        QVERIFY(QFile::encodeName(TNamedLock::FileName(first)).size() <= NAME_MAX);
        QCOMPARE(TNamedLock::FileName(first), TNamedLock::FileName(first));
        QVERIFY(TNamedLock::FileName(first) != TNamedLock::FileName(second));
        QVERIFY(TNamedLock::FileName(first).startsWith(QStringLiteral("%2fhome%2foperator%2fПоставщики")));

        TNamedLock a(first);
        QVERIFY(a.Lock());
        QVERIFY(MutexExists(first));
        QVERIFY(!MutexExists(second));
        TNamedLock again(first);
        QVERIFY(!again.TryLock());
        TNamedLock b(second);
        // Locks on the two long names are independent, and the same long name still excludes a
        // second holder until it is unlocked.
        QVERIFY(b.TryLock());
        a.Unlock();
        QVERIFY(again.TryLock());
    }
};

QTEST_GUILESS_MAIN(TestNamedLock)
#include "tst_namedlock.moc"
