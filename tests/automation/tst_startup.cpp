/*
 * Drives TAppStartup from Start to Finish with VELMAR_HOME and TMPDIR pointing at private
 * temporary directories, checking the outcome for each command line, the run's own temporary
 * directory and its lock, the home directory that becomes current, the ini settings and the log.
 * Each test builds a TAppStartup, calls Start and, where it reads the log or the removed
 * directory, Finish afterwards. cleanup restores the working directory, deletes the log and ini (a
 * directory in one test) and resets App() so debug mode, TmpDir and limits do not leak into the
 * next test.
 */
#include "automation/startup.h"
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/codepage.h"
#include "base/namedlock.h"
#include "base/utils.h"
#include "loading/uploadslogger.h"
#include "site/profilelist.h"
#include "recordingprompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace velmar;

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Becomes TMPDIR, so the run's temporary directories and those of other copies are made inside
    // it.
    QTemporaryDir temp_;
    // Kept because Start makes the home directory current, as temporaryDirectoryLifecycle checks.
    QString oldCwd_;

    // Empty when no log was written, which is what the help case expects.
    QByteArray log() const
    {
        QFile f(home_.filePath(QStringLiteral("velmar.log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeIni(const QByteArray& text)
    {
        QFile f(home_.filePath(QStringLiteral("velmar.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        oldCwd_ = QDir::currentPath();
        // Set once before any Start, so every run in the case uses these directories unless a test
        // changes and restores them.
        qputenv("VELMAR_HOME", home_.path().toLocal8Bit());
        qputenv("TMPDIR", temp_.path().toLocal8Bit());
    }
    void cleanup()
    {
        QDir::setCurrent(oldCwd_);
        QFile::remove(home_.filePath(QStringLiteral("velmar.log")));
        QFile::remove(home_.filePath(QStringLiteral("velmar.ini")));
        // unreadableIniIsLoggedAndDefaultsUsed leaves a directory at the ini path, which
        // QFile::remove cannot delete.
        QDir(home_.filePath(QStringLiteral("velmar.ini"))).removeRecursively();
        App() = TAppGlobals();
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("debug");
        // Only "/NOTEMPORARY" in exactly this case continues and turns debug mode on; the
        // lower-case text, a connection without a list and any other text end in ShowHelp.
        QTest::newRow("empty") << QStringList() << int(TAppStartup::Outcome::Continue) << false;
        QTest::newRow("only /NOTEMPORARY") << QStringList{QStringLiteral("/NOTEMPORARY")}
                                           << int(TAppStartup::Outcome::Continue) << true;
        QTest::newRow("/notemporary is another text") << QStringList{QStringLiteral("/notemporary")}
                                                      << int(TAppStartup::Outcome::ShowHelp) << false;
        QTest::newRow("names no list") << QStringList{QStringLiteral("connection=Shop")}
                                       << int(TAppStartup::Outcome::ShowHelp) << false;
        QTest::newRow("any text") << QStringList{QStringLiteral("hello")}
                                  << int(TAppStartup::Outcome::ShowHelp) << false;
        QTest::newRow("valid") << QStringList{QStringLiteral("detaillist_id=5,connection=Shop")}
                               << int(TAppStartup::Outcome::Continue) << false;
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, outcome);
        QFETCH(bool, debug);
        TAppStartup startup(args);
        QCOMPARE(int(startup.Start()), outcome);
        QCOMPARE(App().IsDebugMode, debug);
        // The mutex exists after Start whatever the outcome.
        QVERIFY(MutexExists(QStringLiteral("Velmar_MUTEX")));
        if (outcome == int(TAppStartup::Outcome::ShowHelp)) {
            // Nothing was created: no temporary directory, no log named.
            QVERIFY(App().TmpDir.isEmpty());
            // After the help outcome, Finish(false) leaves no log at all.
            startup.Finish(false);
            QVERIFY(log().isEmpty());
        }
    }

    // The run's own temporary directory goes at the end with everything in it, read-only
    // files included; the directory of a copy still running stays, that of a copy that
    // died goes at the start, anything else in the temporary directory is not touched.
    void temporaryDirectoryLifecycle()
    {
        // running names a directory that stays live because its lock is held; dead has a GUID name
        // but no lock, foreign has a name not made by NewGuidString.
        const QString running = NewGuidString();
        const QString other = temp_.filePath(running);
        const QString dead = temp_.filePath(NewGuidString());
        const QString foreign = temp_.filePath(QStringLiteral("{not-ours}"));
        // dead gets a subdirectory, so its removal at the start has to be recursive.
        for (const QString& dir : {other, dead + QStringLiteral("/copy"), foreign})
            QVERIFY(QDir().mkpath(dir));
        TNamedLock alive(TempDirLockName(running));
        QVERIFY(alive.Lock());
        TAppStartup startup({});
        QCOMPARE(startup.Start(), TAppStartup::Outcome::Continue);
        const QString tmp = App().TmpDir;
        QVERIFY(tmp.startsWith(temp_.path() + QLatin1Char('/')));
        // TmpDir ends in "}/", and the trailing slash is why relative names such as "copy/sub" are
        // appended to it directly.
        QVERIFY(tmp.endsWith(QLatin1String("}/")));
        QVERIFY(QFileInfo(tmp).isDir());
        QVERIFY(!QFileInfo::exists(dead));
        QVERIFY(QFileInfo::exists(foreign));
        // Private to the user in a temporary directory everyone can list.
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(tmp).constData(), &st) == 0);
        // 07777 includes the setuid, setgid and sticky bits, so the mode must be exactly 0700.
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QVERIFY(QDir().mkpath(tmp + QStringLiteral("copy/sub")));
        QFile f(tmp + QStringLiteral("copy/sub/file.xls"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // A read-only file deep inside proves that Finish removes it anyway.
        QFile::setPermissions(f.fileName(), QFile::ReadOwner);
        QCOMPARE(QDir::currentPath(), home_.path());
        startup.Finish();
        QVERIFY(!QFileInfo::exists(tmp));
        QVERIFY(QFileInfo::exists(other));
        // The log is CP1251 with CR LF, and the closing message is followed by blank lines.
        QVERIFY(log().endsWith(ToCp1251(QStringLiteral("\r\nЗавершение приложения.\r\n\r\n\r\n"))));
        QCOMPARE(LogFileName(), home_.filePath(QStringLiteral("velmar.log")));
        // These two directories had to survive the run, so the test removes them itself.
        QDir(other).removeRecursively();
        QDir(foreign).removeRecursively();
    }

    // The system's cleaning of /tmp removes the directory of a program left running for
    // days, lock file and all: it is made again when wanted, private and marked as live.
    void vanishedTemporaryDirectoryIsMadeAgain()
    {
        TAppStartup startup({});
        QCOMPARE(startup.Start(), TAppStartup::Outcome::Continue);
        const QString tmp = App().TmpDir;
        // The lock's name comes from the last component of the directory, the braced GUID.
        const QString lockName = TempDirLockName(QDir(tmp).dirName());
        QVERIFY(TNamedLock::IsHeld(lockName));
        // Removing both the directory and the lock file imitates the system's cleaning of /tmp.
        DeleteDirectoryTree(tmp);
        QVERIFY(QFile::remove(TNamedLock::Directory() + QLatin1Char('/') + TNamedLock::FileName(lockName)));
        QVERIFY(!TNamedLock::IsHeld(lockName));

        QVERIFY(EnsureTmpDir());
        QVERIFY(QFileInfo(tmp).isDir());
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(tmp).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QVERIFY(TNamedLock::IsHeld(lockName));
        // A second call with the directory present also succeeds.
        QVERIFY(EnsureTmpDir());
        startup.Finish();
        QVERIFY(!QFileInfo::exists(tmp));
        // Finish releases the lock as well as removing the directory.
        QVERIFY(!TNamedLock::IsHeld(lockName));
    }

    // A VELMAR_HOME relative to where the program was started names the same directory
    // after the start has changed to it.
    void relativeHomeKeepsItsDirectory()
    {
        const QFileInfo home(home_.path());
        // The current directory becomes the parent of home and VELMAR_HOME its bare name, so the
        // name is only right relative to where the start began.
        QDir::setCurrent(home.absolutePath());
        qputenv("VELMAR_HOME", home.fileName().toLocal8Bit());
        TAppStartup startup({});
        const auto outcome = startup.Start();
        // Taken before Finish, while the run is still active.
        const QString profiles = TProfileList::DefaultPath();
        startup.Finish();
        // The environment is restored before any check, since a failing QCOMPARE returns at once
        // and would leave a relative home for later tests.
        qputenv("VELMAR_HOME", home_.path().toLocal8Bit());
        QCOMPARE(outcome, TAppStartup::Outcome::Continue);
        QCOMPARE(QDir::currentPath(), home_.path());
        QCOMPARE(profiles, home_.filePath(QStringLiteral("connect.ini")));
        QVERIFY(log().endsWith(ToCp1251(QStringLiteral("\r\nЗавершение приложения.\r\n\r\n\r\n"))));
    }

    void iniFile_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("limit");
        // Without the file, without the key or with a value that is not a number the limit stays
        // -1.
        QTest::newRow("no ini") << QByteArray() << -1;
        QTest::newRow("no key") << QByteArray("[upload]\r\nother=5\r\n") << -1;
        QTest::newRow("value") << QByteArray("[upload]\r\nDELETE_PRICE_RAW_LIMIT=5000\r\n") << 5000;
        QTest::newRow("not a number") << QByteArray("[upload]\r\nDELETE_PRICE_RAW_LIMIT=many\r\n") << -1;
    }
    void iniFile()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, limit);
        // The row without ini writes no file at all.
        if (!ini.isEmpty())
            writeIni(ini);
        TAppStartup startup({});
        QCOMPARE(startup.Start(), TAppStartup::Outcome::Continue);
        QCOMPARE(App().DeletePriceRawLimit, limit);
        // The uploads logger exists after Start but is disabled when no ini enables it.
        QVERIFY(UploadsLogger());
        QVERIFY(!UploadsLogger()->Enabled());
    }

    void unreadableIniIsLoggedAndDefaultsUsed()
    {
        // A directory at the ini path cannot be read as a file.
        QVERIFY(QDir().mkpath(home_.filePath(QStringLiteral("velmar.ini"))));  // cannot be read
        TAppStartup startup({});
        QCOMPARE(startup.Start(), TAppStartup::Outcome::Continue);
        QCOMPARE(App().DeletePriceRawLimit, -1);
        startup.Finish();
        // The log is CP1251, so it is decoded before searching for the message.
        const QString text = FromCp1251(log());
        QVERIFY2(text.contains(QStringLiteral("Не удалось получить настройки из файла ") +
                               home_.filePath(QStringLiteral("velmar.ini")) + QStringLiteral(" :")),
                 qPrintable(text));
    }

    void temporaryDirectoryThatCannotBeMade()
    {
        QTemporaryDir blocked;
        // A regular file used as TMPDIR makes every directory below it impossible to create.
        QFile file(blocked.filePath(QStringLiteral("not-a-dir")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("TMPDIR", file.fileName().toLocal8Bit());
        TAppStartup startup({});
        const auto outcome = startup.Start();
        // Restored before the checks, for the same reason as with VELMAR_HOME.
        qputenv("TMPDIR", temp_.path().toLocal8Bit());
        QCOMPARE(outcome, TAppStartup::Outcome::Failed);
        startup.Finish();
        const QString text = FromCp1251(log());
        // The message quotes the directory it tried to make, the file's path followed by "/{".
        QVERIFY(text.contains(QStringLiteral("Не удалось создать временную директорию \"") +
                              file.fileName() + QStringLiteral("/{")));
        QVERIFY(text.contains(QStringLiteral("Завершение приложения.")));
    }

    // A run that cannot lock would share its work with other copies: it does not start,
    // and says why.
    void unsafeLockDirectoryStopsTheStart()
    {
        QTemporaryDir base;
        const QString dir = base.filePath(QStringLiteral("locks"));
        // mkdir's mode is reduced by the umask, so chmod then sets exactly 0777.
        QVERIFY(::mkdir(QFile::encodeName(dir).constData(), 0700) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0777) == 0);
        const QByteArray saved = qgetenv("VELMAR_LOCK_DIR");
        qputenv("VELMAR_LOCK_DIR", QFile::encodeName(dir));
        // Message boxes are recorded here instead of being shown.
        test::RecordingPrompts prompts;
        TAppStartup startup({});
        const auto outcome = startup.Start();
        startup.Finish(false);
        qputenv("VELMAR_LOCK_DIR", saved);
        QCOMPARE(outcome, TAppStartup::Outcome::Failed);
        QCOMPARE(prompts.boxes.size(), 1);
        QCOMPARE(prompts.boxes[0].text,
                 QStringLiteral("Каталог блокировок \"%1\" небезопасен: права доступа 0777 вместо 0700").arg(dir));
        // The refused start made no temporary directory.
        QVERIFY(App().TmpDir.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
