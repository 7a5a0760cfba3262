/*
 * Tests the database port choice and CheckConnection. Each outcome row either starts a local auth
 * site or leaves its address on a closed port. It then opens or leaves closed a TCP port passed as
 * the database port, and may set http_proxy. After the check it compares the one message box that
 * RecordingPrompts recorded with the expected caption and text. VELMAR_HOME and the log file point
 * into a temporary folder for the whole run.
 */
#include "base/applog.h"
#include "base/version.h"
#include "site/connectioncheck.h"

#include "authsiteprocess.h"
#include "recordingprompts.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace velmar;
using velmar::test::AuthSiteProcess;
using velmar::test::RecordingPrompts;

namespace {

// Listens on a free port the system picks, and the server closes it on return. The port is
// therefore most likely unanswered, though another process may take it in between.
quint16 ClosedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

}  // namespace

class TestConnectionCheck : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private Q_SLOTS:
    // The port the check tries: the standard one unless the environment names another.
    void databaseCheckPort_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<int>("port");
        // A null array means the variable is unset. "x" is not a number and 70000 is above 65535,
        // so both fall back to 3306.
        QTest::newRow("unset") << QByteArray() << 3306;
        QTest::newRow("private server") << QByteArray("3407") << 3407;
        QTest::newRow("not a number") << QByteArray("x") << 3306;
        QTest::newRow("out of range") << QByteArray("70000") << 3306;
    }
    void databaseCheckPort()
    {
        QFETCH(QByteArray, env);
        QFETCH(int, port);
        if (env.isNull())
            qunsetenv("VELMAR_CHECK_DB_PORT");
        else
            qputenv("VELMAR_CHECK_DB_PORT", env);
        QCOMPARE(int(DatabaseCheckPort()), port);
        // The variable is unset again so that other rows and tests see the default.
        qunsetenv("VELMAR_CHECK_DB_PORT");
    }

    // QTest runs initTestCase before every other test function, whatever the order of declaration.
    void initTestCase()
    {
        qputenv("VELMAR_HOME", home_.path().toLocal8Bit());
        SetLogFileName(home_.filePath(QStringLiteral("velmar.log")));
    }
    // Runs after each test function, so a proxy set by one outcome row does not reach the next.
    void cleanup()
    {
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
    }

    // %1 stands for the site's address, %2 for the database port, %3 for the proxy note.
    void outcome_data()
    {
        QTest::addColumn<bool>("siteUp");
        QTest::addColumn<bool>("databaseUp");
        QTest::addColumn<bool>("throughProxy");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        // A failure shows this caption plus VersionLine(); a success shows "Velmar".
        const QString errorCaption = QStringLiteral("Ошибка") + VersionLine();
        QTest::newRow("both answer") << true << true << false << QStringLiteral("Velmar")
                                     << QStringLiteral("Сервер %1 доступен.");
        QTest::newRow("site down") << false << true << false << errorCaption
                                   << QStringLiteral("Не удалось установить соединение по адресу http://%1\n"
                                                     "Проверьте настройки сети.");
        QTest::newRow("database port closed")
            << true << false << false << errorCaption
            << QStringLiteral("Не удалось установить соединение с сервером %1 по TCP порту %2.\nПроверьте настройки сети.");
        QTest::newRow("through a proxy") << true << true << true << QStringLiteral("Velmar")
                                         << QStringLiteral("Сервер %1 доступен.%3");
        // With the site down, the proxy address is itself a closed port.
        QTest::newRow("site down, through a proxy")
            << false << true << true << errorCaption
            << QStringLiteral("Не удалось установить соединение по адресу http://%1%3\nПроверьте настройки сети.");
    }
    void outcome()
    {
        QFETCH(bool, siteUp);
        QFETCH(bool, databaseUp);
        QFETCH(bool, throughProxy);
        QFETCH(QString, caption);
        QFETCH(QString, text);

        std::optional<AuthSiteProcess> site;
        // The default address points at a closed port, so with siteUp false nothing answers there.
        QString address = QStringLiteral("127.0.0.1:") + QString::number(ClosedPort());
        if (siteUp) {
            site.emplace();
            address = site->address();
        }
        QTcpServer database;
        quint16 databasePort = ClosedPort();
        if (databaseUp) {
            // The listener never accepts or answers, yet the row expects the database check to
            // succeed.
            QVERIFY(database.listen(QHostAddress::LocalHost));
            databasePort = database.serverPort();
        }
        QString proxyNote;
        if (throughProxy) {
            // The site serves requests in the proxy form too, so it can be its own proxy.
            const QString proxy = site ? site->address() : QStringLiteral("127.0.0.1:") + QString::number(ClosedPort());
            qputenv("http_proxy", proxy.toLocal8Bit());
            proxyNote = QStringLiteral("\nHTTP-прокси: ") + proxy;
        }

        RecordingPrompts prompts;
        // The result must be true only when both the site and the database port answer.
        QCOMPARE(CheckConnection(address, databasePort), siteUp && databaseUp);
        QCOMPARE(prompts.boxes.size(), 1);
        QCOMPARE(prompts.boxes[0].caption, caption);
        // The placeholders are filled in order on the local copy of text. Rows without "%3" are
        // unaffected by it.
        QCOMPARE(prompts.boxes[0].text, text.replace(QLatin1String("%1"), address)
                                            .replace(QLatin1String("%2"), QString::number(databasePort))
                                            .replace(QLatin1String("%3"), proxyNote));
    }
};

QTEST_GUILESS_MAIN(TestConnectionCheck)
#include "tst_connectioncheck.moc"
