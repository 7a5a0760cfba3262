#include "base/version.h"

#include <QFile>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestVelmarProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void versionIsCompiledIn()
    {
        QCOMPARE(velmar::AppVersion(), QStringLiteral("5.4.0.0"));
        // The build day as Russian text writes dates: "07.11.2013".
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-3][0-9]\\.[01][0-9]\\.20[0-9]{2}$"))
                     .match(velmar::BuildDate())
                     .hasMatch(),
                 qPrintable(velmar::BuildDate()));
    }

    void version()
    {
        QProcess p;
        p.start(QStringLiteral(VELMAR_EXE), {QStringLiteral("--version")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).startsWith(QStringLiteral("Velmar 5.4.0.0 (")));
    }

    // A desktop logout or a service stop (SIGTERM) while the program waits in its first
    // dialog ends the run normally: exit code 0 and the temporary directory gone.
    void terminationEndsTheRunCleanly()
    {
        QTemporaryDir home, temp;
        QFile profiles(home.filePath(QStringLiteral("connect.ini")));
        QVERIFY(profiles.open(QIODevice::WriteOnly));
        profiles.write("name\tUrl\r\nDemo\t127.0.0.1:8080\r\n");
        profiles.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMAR_HOME"), home.path());
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        // The settings store of this run, not the user's.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELMAR_EXE), {});
        QVERIFY(p.waitForStarted());
        const auto stop = qScopeGuard([&] { p.kill(); p.waitForFinished(); });
        // The instance directory exists while the profile dialog waits.
        const auto instanceDirs = [&] {
            return QDir(temp.path()).entryList({QStringLiteral("{*}")}, QDir::Dirs).size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(instanceDirs(), 1, 10000);
        QCOMPARE(p.state(), QProcess::Running);
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(instanceDirs(), 0);
    }
};

QTEST_GUILESS_MAIN(TestVelmarProgram)
#include "tst_velmar_program.moc"
