/*
 * Tests the site authorization: RegexFirstGroup, ParseSiteAnswer on bodies of key=value; pairs,
 * and AuthorizeAtSite against a local AuthSiteProcess over real HTTP, including redirects,
 * refusals and the log entry. initTestCase unsets the proxy variables so requests go straight to
 * the local process. It also points VELMAR_HOME and the log at a temporary directory, and cleanup
 * deletes the log after each test. The operator== and toString placed in the velmar namespace let
 * QCOMPARE compare and print TSiteAnswer values. FailureOf turns a thrown TError into its message,
 * so refusals can be compared as plain text.
 */
#include "base/applog.h"
#include "base/codepage.h"
#include "base/error.h"
#include "base/regexfirstgroup.h"
#include "site/siteauthorization.h"

#include "authsiteprocess.h"
#include "recordingprompts.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace velmar {

// Found by the tests' comparisons through the type's namespace.
bool operator==(const TSiteAnswer& a, const TSiteAnswer& b)
{
    // Compares all eight fields, so an answer with one wrong or missing value fails.
    return a.DBUsername == b.DBUsername && a.DBPass == b.DBPass && a.host == b.host && a.port == b.port &&
           a.driver == b.driver && a.DBDatabase == b.DBDatabase && a.IM_Base == b.IM_Base &&
           a.CODEPAGE == b.CODEPAGE;
}

// QTest uses this to print a TSiteAnswer when a comparison fails. The fields are joined with '|'
// in the same order operator== checks them.
char* toString(const TSiteAnswer& a)
{
    return QTest::toString(QStringList{a.DBUsername, a.DBPass, a.host, a.port, a.driver, a.DBDatabase,
                                       a.IM_Base, a.CODEPAGE}
                               .join(QLatin1Char('|')));
}

}  // namespace velmar

using namespace velmar;
using velmar::test::AuthSiteProcess;

namespace {

TSiteAnswer DefaultAnswer()
{
    // Maps the account keys of the process to the answer fields: login, password, host, port,
    // driver, velmar_db, korvel_db, codepage.
    const QMap<QString, QString> a = AuthSiteProcess::DefaultAccount();
    return {a[QStringLiteral("login")],  a[QStringLiteral("password")],  a[QStringLiteral("host")],
            a[QStringLiteral("port")],   a[QStringLiteral("driver")],    a[QStringLiteral("velmar_db")],
            a[QStringLiteral("korvel_db")], a[QStringLiteral("codepage")]};
}

// A port on which nobody listens.
quint16 ClosedPort()
{
    // Listening on port 0 lets the system choose a free port. The server closes when it is
    // destroyed on return, so nothing is expected to listen there afterwards.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// The error text of an authorization that must fail.
QString FailureOf(const QString& address, const QString& user, const QString& password)
{
    // Only TError is caught. When the call succeeds, the text "(no error)" makes the caller's
    // comparison fail with a readable value.
    try {
        AuthorizeAtSite(address, user, password);
    } catch (const TError& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

}  // namespace

Q_DECLARE_METATYPE(velmar::TSiteAnswer)

class TestSiteAuthorization : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

    QString log() const
    {
        QFile f(home_.filePath(QStringLiteral("velmar.log")));
        return f.open(QIODevice::ReadOnly) ? FromCp1251(f.readAll()) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("VELMAR_HOME", home_.path().toLocal8Bit());
        // With no proxy configured, logEntryWithoutPasswords expects the entry to read "proxy=
        // :0".
        for (const char* name : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(name);
        SetLogFileName(home_.filePath(QStringLiteral("velmar.log")));
    }
    void cleanup() { QFile::remove(home_.filePath(QStringLiteral("velmar.log"))); }

    void regexFirstGroup_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("result");
        // The lazy .*? stops at the first ';', and only the first match is used, so "a=1;a=2;"
        // gives "1".
        QTest::newRow("first match") << QStringLiteral("a=(.*?);") << QStringLiteral("a=1;a=2;") << 1 << QStringLiteral("1");
        // Group 0 is the whole match, so the leading "x" is not included.
        QTest::newRow("whole match") << QStringLiteral("a=(.*?);") << QStringLiteral("xa=1;") << 0 << QStringLiteral("a=1;");
        QTest::newRow("no match") << QStringLiteral("b=(.*?);") << QStringLiteral("a=1;") << 1 << QString();
        QTest::newRow("no such group") << QStringLiteral("a=(.*?);") << QStringLiteral("a=1;") << 2 << QString();
        // An invalid pattern yields an empty string rather than an exception.
        QTest::newRow("invalid pattern") << QStringLiteral("a=(") << QStringLiteral("a=(") << 1 << QString();
        // Dot also matches a newline, so a value can span lines.
        QTest::newRow("dot spans lines") << QStringLiteral("a=(.*?);") << QStringLiteral("a=1\n2;") << 1
                                         << QStringLiteral("1\n2");
    }
    void regexFirstGroup()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(int, group);
        QFETCH(QString, result);
        QCOMPARE(RegexFirstGroup(pattern, text, group), result);
    }

    void parseSiteAnswer_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<TSiteAnswer>("answer");
        // The password "p=w" contains '='. Its value still runs up to the ';'.
        const TSiteAnswer full{QStringLiteral("u"),      QStringLiteral("p=w"), QStringLiteral("db.host"),
                               QStringLiteral("3306"),   QStringLiteral("MariaDB Unicode"),
                               QStringLiteral("loader"), QStringLiteral("shop"), QStringLiteral("-")};
        const QString pairs[] = {QStringLiteral("login=u;"),     QStringLiteral("password=p=w;"),
                                 QStringLiteral("host=db.host;"), QStringLiteral("port=3306;"),
                                 QStringLiteral("driver=MariaDB Unicode;"), QStringLiteral("velmar_db=loader;"),
                                 QStringLiteral("korvel_db=shop;"), QStringLiteral("codepage=-;")};
        QStringList list(std::begin(pairs), std::end(pairs));
        QTest::newRow("one line") << list.join(QString()) << full;
        // CR LF between the pairs must not change the parsed values.
        QTest::newRow("CR LF between pairs") << list.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") << full;
        QStringList reversed = list;
        std::reverse(reversed.begin(), reversed.end());
        // Reversed pairs wrapped in HTML still parse, so each key is found wherever it appears in
        // the body.
        QTest::newRow("any order, in a page")
            << QStringLiteral("<html><body>") + reversed.join(QStringLiteral("<br>\r\n")) + QStringLiteral("</body></html>")
            << full;
        TSiteAnswer partial;
        partial.DBUsername = QStringLiteral("u");
        // Only login is present, so the other seven fields stay empty.
        QTest::newRow("missing keys are empty") << QStringLiteral("login=u;") << partial;
        QTest::newRow("no answer") << QString() << TSiteAnswer();
    }
    void parseSiteAnswer()
    {
        QFETCH(QString, body);
        QFETCH(TSiteAnswer, answer);
        QCOMPARE(ParseSiteAnswer(body), answer);
    }

    // The eight values arrive over real HTTP, whichever way the site lays them out and
    // whether or not it first sends the client elsewhere with a cookie.
    void answerFromTheSite_data()
    {
        QTest::addColumn<bool>("oneLine");
        QTest::addColumn<bool>("redirect");
        QTest::newRow("a pair per line") << false << false;
        QTest::newRow("one line") << true << false;
        QTest::newRow("redirect with a session cookie") << false << true;
    }
    void answerFromTheSite()
    {
        QFETCH(bool, oneLine);
        QFETCH(bool, redirect);
        AuthSiteProcess::Options options;
        options.oneLine = oneLine;
        options.redirect = redirect;
        AuthSiteProcess site(options);
        test::RecordingPrompts prompts;
        // The user and password from the options are the ones the site accepts, so the parsed
        // answer must equal the default account.
        QCOMPARE(AuthorizeAtSite(site.address(), options.user, options.userPassword), DefaultAnswer());
        QVERIFY(prompts.boxes.isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        // With status left at 0, the refusal comes from the wrong or empty password. Status 500
        // makes the site fail even for the right password. Each error is the HTTP status line.
        QTest::newRow("wrong password") << 0 << QStringLiteral("wrong") << QStringLiteral("HTTP/1.1 401 Unauthorized");
        QTest::newRow("empty password") << 0 << QString() << QStringLiteral("HTTP/1.1 401 Unauthorized");
        QTest::newRow("site error") << 500 << QStringLiteral("operator-secret")
                                    << QStringLiteral("HTTP/1.1 500 Internal Server Error");
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QString, password);
        QFETCH(QString, error);
        AuthSiteProcess::Options options;
        options.status = status;
        AuthSiteProcess site(options);
        QCOMPARE(FailureOf(site.address(), options.user, password), error);
    }

    // Credentials that worked once are not sent again for another login.
    void wrongLoginAfterAGoodOne()
    {
        AuthSiteProcess site;
        // The first login succeeds. After it, both a wrong password and a wrong user must still
        // get 401, so earlier credentials are not reused.
        AuthorizeAtSite(site.address(), QStringLiteral("operator"), QStringLiteral("operator-secret"));
        QCOMPARE(FailureOf(site.address(), QStringLiteral("operator"), QStringLiteral("wrong")),
                 QStringLiteral("HTTP/1.1 401 Unauthorized"));
        QCOMPARE(FailureOf(site.address(), QStringLiteral("intruder"), QStringLiteral("operator-secret")),
                 QStringLiteral("HTTP/1.1 401 Unauthorized"));
    }

    void unreachableSite()
    {
        // Connecting to a port with no listener must fail with a message that mentions the
        // refusal.
        const QString error = FailureOf(QStringLiteral("127.0.0.1:") + QString::number(ClosedPort()),
                                        QStringLiteral("operator"), QStringLiteral("operator-secret"));
        QVERIFY2(error.contains(QLatin1String("refused"), Qt::CaseInsensitive), qPrintable(error));
    }

    void logEntryWithoutPasswords()
    {
        AuthSiteProcess site;
        AuthorizeAtSite(site.address(), QStringLiteral("operator"), QStringLiteral("operator-secret"));
        const QString text = log();
        // Without a proxy, the entry shows an empty host, port 0 and an empty user followed by
        // ****, with CR LF line ends and a blank line after it.
        QVERIFY(text.contains(QStringLiteral("\r\nCONNECT TO DATABASE:\r\nproxy= :0  proxy auth= :****  url= http://") +
                              site.address() + QStringLiteral("/velmar/auth.html\r\n\r\n")));
        QVERIFY(!text.contains(QLatin1String("operator-secret")));
        // Neither the operator password nor the database password may appear in the log.
        QVERIFY(!text.contains(DefaultAnswer().DBPass));
    }
};

QTEST_GUILESS_MAIN(TestSiteAuthorization)
#include "tst_siteauthorization.moc"
