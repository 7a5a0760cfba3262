#include "app/version.h"

#include <QFile>
#include <QProcess>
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
        // The C date macro's form: "Nov  7 2013".
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}$"))
                    .match(velmar::BuildDate())
                    .hasMatch());
    }

    // A run whose profile is chosen goes on past the profile dialog and logs its end; the
    // command line chooses it here, so nobody needs to click.
    void startsAndEndsCleanly_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("output");
        QTest::newRow("profile chosen") << QStringList{QStringLiteral("/NOTEMPORARY"), QStringLiteral("connection=Demo")}
                                        << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")}
                                   << QStringLiteral("Velmar 5.4.0.0");
    }
    void startsAndEndsCleanly()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        QTemporaryDir home;
        QFile profiles(home.filePath(QStringLiteral("connect.ini")));
        QVERIFY(profiles.open(QIODevice::WriteOnly));
        profiles.write("name\tUrl\r\nDemo\t127.0.0.1:8080\r\n");
        profiles.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMAR_HOME"), home.path());
        // The settings store of this run, not the user's.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELMAR_EXE), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).startsWith(output));
        // A run that got past the start-up logs its end next to the program.
        QCOMPARE(QFileInfo::exists(home.filePath(QStringLiteral("velmar.log"))), output.isEmpty());
        if (output.isEmpty()) {
            const QSettings store(home.filePath(QStringLiteral("config/Norvex/Velmar.conf")), QSettings::IniFormat);
            QCOMPARE(store.value(QStringLiteral("LastSelection")).toString(), QStringLiteral("Demo"));
        }
    }
};

QTEST_GUILESS_MAIN(TestVelmarProgram)
#include "tst_velmar_program.moc"
