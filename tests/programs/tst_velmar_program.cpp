#include "app/version.h"

#include <QProcess>
#include <QRegularExpression>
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

    void startsAndEndsCleanly_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("output");
        QTest::newRow("plain start") << QStringList{} << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")}
                                   << QStringLiteral("Velmar 5.4.0.0");
    }
    void startsAndEndsCleanly()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMAR_HOME"), home.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELMAR_EXE), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).startsWith(output));
        // A run that got past the start-up logs its end next to the program.
        QCOMPARE(QFileInfo::exists(home.filePath(QStringLiteral("velmar.log"))), output.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVelmarProgram)
#include "tst_velmar_program.moc"
