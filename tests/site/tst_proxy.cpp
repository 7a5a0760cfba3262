/*
 * Tests how the program chooses an HTTP proxy from http_proxy, HTTP_PROXY, no_proxy and NO_PROXY,
 * reads proxy credentials from proxy_auth.ini, and sends the site authorization through that
 * proxy. VELMAR_HOME points at a temporary directory that holds both the credentials file and the
 * log. Before each test, init clears the saved settings and the global Config. After each test,
 * cleanup unsets the four variables and deletes the file and the log, so every row starts with no
 * proxy. The environment rows check both ProxyFromEnvironment and the proxy that ConfigureProxy
 * puts on a THttpClient. The last two tests use a local AuthSiteProcess as the proxy, with
 * RecordingPrompts standing in for the operator.
 */
#include "base/applog.h"
#include "base/codepage.h"
#include "base/config.h"
#include "base/operatorprompts.h"
#include "site/httpclient.h"
#include "site/proxyhelper.h"
#include "site/siteauthorization.h"

#include "authsiteprocess.h"
#include "recordingprompts.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using velmar::test::AuthSiteProcess;
using velmar::test::RecordingPrompts;

namespace {

// SetEnvironment uses the index into this array, so the order must match the env column of
// fromEnvironment_data.
const char* const kVariables[] = {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"};

// values must have at least four entries. A null entry unsets its variable instead of setting it
// to an empty value.
void SetEnvironment(const QStringList& values)
{
    for (int i = 0; i < 4; ++i) {
        if (values[i].isNull())
            qunsetenv(kVariables[i]);
        else
            qputenv(kVariables[i], values[i].toLocal8Bit());
    }
}

}  // namespace

class TestProxy : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

    // ProxyAuthFilePath is expected to give this same path, as authFileIsInTheProgramDirectory
    // checks.
    QString authFile() const { return home_.filePath(QStringLiteral("proxy_auth.ini")); }
    // If the open fails, QVERIFY returns only from this helper, and the calling test goes on
    // without the file.
    void writeAuthFile(const QByteArray& bytes)
    {
        QFile f(authFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The log is decoded from CP1251. A missing log gives an empty string.
    QString log() const
    {
        QFile f(home_.filePath(QStringLiteral("velmar.log")));
        return f.open(QIODevice::ReadOnly) ? FromCp1251(f.readAll()) : QString();
    }
    // The exact warning box text, with the credentials file path placed between backticks.
    static QString warningText(const QString& path)
    {
        return QStringLiteral("Файл `") + path +
               QStringLiteral("` должен содержать две строчки в форме:\n\nusername\npassword\n"
                              "Показывать это сообщение в дальнейшем?");
    }

private Q_SLOTS:
    // VELMAR_HOME must be set before anything looks up the program directory, so the credentials
    // file and the log both land in home_.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("VELMAR_HOME", home_.path().toLocal8Bit());
        SetLogFileName(home_.filePath(QStringLiteral("velmar.log")));
    }
    void init()
    {
        // Clears the settings stored under these names and resets the global Config to a default
        // TConfig. Without this, LastProxy and ShowProxyWarn saved by one test would carry into
        // the next.
        QSettings(QStringLiteral("Norvex"), QStringLiteral("Velmar")).clear();
        Config() = TConfig();
    }
    void cleanup()
    {
        // Four null strings unset every proxy variable, so later tests do not inherit one.
        SetEnvironment({QString(), QString(), QString(), QString()});
        QFile::remove(authFile());
        QFile::remove(home_.filePath(QStringLiteral("velmar.log")));
    }

    void authFileIsInTheProgramDirectory()
    {
        // The expected path is home_ plus proxy_auth.ini, i.e. the directory named by VELMAR_HOME.
        QCOMPARE(ProxyAuthFilePath(), QDir(home_.path()).filePath(QStringLiteral("proxy_auth.ini")));
    }

    void fromEnvironment_data()
    {
        QTest::addColumn<QStringList>("env");  // http_proxy, HTTP_PROXY, no_proxy, NO_PROXY
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        const QString none;
        const QString shop = QStringLiteral("shop.example:8080");
        const auto env = [](const char* a, const char* b, const char* c, const char* d) {
            const auto v = [](const char* s) { return s ? QString::fromUtf8(s) : QString(); };
            return QStringList{v(a), v(b), v(c), v(d)};
        };
        QTest::newRow("nothing set") << env(nullptr, nullptr, nullptr, nullptr) << shop << none << 0;
        // An empty http_proxy counts as no proxy.
        QTest::newRow("empty") << env("", nullptr, nullptr, nullptr) << shop << none << 0;
        QTest::newRow("URL with port") << env("http://proxy.lan:3128/", nullptr, nullptr, nullptr) << shop
                                       << QStringLiteral("proxy.lan") << 3128;
        QTest::newRow("host:port") << env("proxy.lan:3128", nullptr, nullptr, nullptr) << shop
                                   << QStringLiteral("proxy.lan") << 3128;
        // A URL without a port falls back to port 80.
        QTest::newRow("no port is 80") << env("http://proxy.lan/", nullptr, nullptr, nullptr) << shop
                                       << QStringLiteral("proxy.lan") << 80;
        // A port that is not a number gives port 0, but the host is kept.
        QTest::newRow("port not a number") << env("proxy.lan:web", nullptr, nullptr, nullptr) << shop
                                           << QStringLiteral("proxy.lan") << 0;
        // The host comes after the last '@', so the '@' inside the password "pa@ss" does not split
        // it early.
        QTest::newRow("credentials in the URL are no host")
            << env("http://user:pa@ss@proxy.lan:3128", nullptr, nullptr, nullptr) << shop
            << QStringLiteral("proxy.lan") << 3128;
        QTest::newRow("upper-case name") << env(nullptr, "http://upper.lan:8000", nullptr, nullptr) << shop
                                         << QStringLiteral("upper.lan") << 8000;
        // When both spellings are set, the lower-case variable is used.
        QTest::newRow("lower-case name wins") << env("lower.lan:1", "upper.lan:2", nullptr, nullptr) << shop
                                              << QStringLiteral("lower.lan") << 1;
        // no_proxy is a comma-separated list. Here "shop.example" matches the host of
        // shop.example:8080, so no proxy is used.
        QTest::newRow("no_proxy names the host") << env("proxy.lan:3128", nullptr, "localhost,shop.example", nullptr)
                                                 << shop << none << 0;
        // The entry is trimmed to ".example", which the address contains, so the proxy is skipped.
        QTest::newRow("no_proxy entry is part of the address")
            << env("proxy.lan:3128", nullptr, " .example ", nullptr) << shop << none << 0;
        // Comparison is case-sensitive, so "Shop.Example" does not exempt shop.example.
        QTest::newRow("no_proxy is case-sensitive") << env("proxy.lan:3128", nullptr, "Shop.Example", nullptr) << shop
                                                    << QStringLiteral("proxy.lan") << 3128;
        QTest::newRow("no_proxy other host") << env("proxy.lan:3128", nullptr, "other.example", nullptr) << shop
                                             << QStringLiteral("proxy.lan") << 3128;
        // Empty and blank entries are skipped rather than matching every address.
        QTest::newRow("empty no_proxy entries match nothing") << env("proxy.lan:3128", nullptr, ",, ,", nullptr)
                                                              << shop << QStringLiteral("proxy.lan") << 3128;
        // The upper-case NO_PROXY is also honoured, here for an IP address.
        QTest::newRow("NO_PROXY") << env("proxy.lan:3128", nullptr, nullptr, "127.0.0.1") << QStringLiteral("127.0.0.1:8080")
                                  << none << 0;
    }
    void fromEnvironment()
    {
        QFETCH(QStringList, env);
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(int, port);
        SetEnvironment(env);
        // "No proxy" is represented as an empty host with port 0.
        QCOMPARE(ProxyFromEnvironment(address), (TProxyServer{host, port}));

        THttpClient client;
        // No credentials file exists in these rows, and ConfigureProxy is expected to succeed in
        // every one of them.
        QVERIFY(ConfigureProxy(client, address));
        // An empty host must produce NoProxy; any host must produce an HttpProxy with the same
        // host and port.
        QCOMPARE(client.Proxy().type(), host.isEmpty() ? QNetworkProxy::NoProxy : QNetworkProxy::HttpProxy);
        QCOMPARE(client.Proxy().hostName(), host);
        QCOMPARE(int(client.Proxy().port()), port);
    }

    void credentials_data()
    {
        QTest::addColumn<QString>("proxy");
        // A null QByteArray means no file is written. QByteArray("") is not null, so the "empty
        // file" row writes a zero-length file.
        QTest::addColumn<QByteArray>("file");  // null: no file
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // With no file, the new proxy carries no user or password, replacing the client's earlier
        // ones.
        QTest::newRow("no file: no authentication") << QStringLiteral("proxy.lan:3128") << QByteArray() << true
                                                    << QString() << QString();
        QTest::newRow("two lines") << QStringLiteral("proxy.lan:3128") << QByteArray("puser\r\nppass\r\n") << true
                                   << QStringLiteral("puser") << QStringLiteral("ppass");
        QTest::newRow("more lines") << QStringLiteral("proxy.lan:3128") << QByteArray("puser\nppass\nmore\n") << true
                                    << QStringLiteral("puser") << QStringLiteral("ppass");
        // A file with fewer than two lines makes ConfigureProxy return false and keeps the user
        // and password of the client's earlier proxy.
        QTest::newRow("one line keeps the old ones") << QStringLiteral("proxy.lan:3128") << QByteArray("puser\r\n")
                                                     << false << QStringLiteral("old") << QStringLiteral("oldpass");
        QTest::newRow("empty file") << QStringLiteral("proxy.lan:3128") << QByteArray("") << false
                                    << QStringLiteral("old") << QStringLiteral("oldpass");
        // "proxy.lan:x" parses to port 0, so the file is not read: the result is true and the old
        // credentials stay.
        QTest::newRow("port 0 ignores the file") << QStringLiteral("proxy.lan:x") << QByteArray("puser\r\n") << true
                                                 << QStringLiteral("old") << QStringLiteral("oldpass");
    }
    void credentials()
    {
        QFETCH(QString, proxy);
        QFETCH(QByteArray, file);
        QFETCH(bool, available);
        QFETCH(QString, user);
        QFETCH(QString, password);
        // Only rows with a non-null file write one, so "no file" really has no file.
        if (!file.isNull())
            writeAuthFile(file);
        qputenv("http_proxy", proxy.toLocal8Bit());
        THttpClient client;
        // The client starts with a proxy carrying "old"/"oldpass", so each row can show whether
        // the credentials were kept or replaced.
        client.SetProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("earlier.lan"), 1,
                                      QStringLiteral("old"), QStringLiteral("oldpass")));
        QCOMPARE(ConfigureProxy(client, QStringLiteral("shop.example")), available);
        QCOMPARE(client.Proxy().user(), user);
        QCOMPARE(client.Proxy().password(), password);
    }

    // The site is reached through the proxy, and the log names the proxy and its user,
    // never a password.
    void authorizationThroughTheProxy()
    {
        // shop.invalid cannot resolve, so an answer arrives only if the request really goes
        // through this local process acting as the proxy.
        AuthSiteProcess proxy;
        qputenv("http_proxy", (QStringLiteral("http://") + proxy.address() + QLatin1Char('/')).toLocal8Bit());
        writeAuthFile("puser\r\nproxy-secret\r\n");
        RecordingPrompts prompts;
        const TSiteAnswer answer =
            AuthorizeAtSite(QStringLiteral("shop.invalid"), QStringLiteral("operator"), QStringLiteral("operator-secret"));
        // The login must be the one from the account the process serves.
        QCOMPARE(answer.DBUsername, AuthSiteProcess::DefaultAccount().value(QStringLiteral("login")));
        // A two-line credentials file raises no warning box.
        QVERIFY(prompts.boxes.isEmpty());
        const QString text = log();
        // The log entry shows the proxy as host:port, the proxy user with its password masked as
        // ****, then the auth URL built from the site name.
        QVERIFY2(text.contains(QStringLiteral("CONNECT TO DATABASE:\r\nproxy= 127.0.0.1:") + QString::number(proxy.port()) +
                               QStringLiteral("  proxy auth= puser:****  url= http://shop.invalid/velmar/auth.html\r\n")),
                 qPrintable(text));
        // "secret" appears in both the proxy password and the operator password, so neither may
        // reach the log.
        QVERIFY(!text.contains(QLatin1String("secret")));
    }

    // An incomplete credentials file warns before the authorization; "No" silences the
    // warning for that proxy until the proxy changes.
    void warningAboutIncompleteCredentials()
    {
        // Two processes listen on different ports, so they give two different proxy keys.
        AuthSiteProcess first;
        AuthSiteProcess second;
        writeAuthFile("puser\r\n");
        RecordingPrompts prompts;
        // http_proxy is set without a scheme; host:port is enough, as the fromEnvironment rows
        // show.
        const auto authorizeThrough = [&](const AuthSiteProcess& proxy) {
            qputenv("http_proxy", proxy.address().toLocal8Bit());
            AuthorizeAtSite(QStringLiteral("shop.invalid"), QStringLiteral("operator"), QStringLiteral("operator-secret"));
        };
        // The key is the host followed directly by the port with no separator. For example, port
        // 40000 gives "127.0.0.140000".
        const QString firstKey = QStringLiteral("127.0.0.1") + QString::number(first.port());

        // Answering Yes keeps the warning on and saves no proxy.
        prompts.answers = {id::Yes};
        authorizeThrough(first);
        QCOMPARE(prompts.boxes.size(), 1);
        QCOMPARE(prompts.boxes[0].text, warningText(ProxyAuthFilePath()));
        QCOMPARE(prompts.boxes[0].caption, QStringLiteral("Внимание"));
        QCOMPARE(prompts.boxes[0].flags, mb::YesNo | mb::IconWarning);
        QCOMPARE(Config().LastProxy, QString());

        // Answering No stores this proxy's key as LastProxy and clears ShowProxyWarn. Loading a
        // fresh TConfig shows the key is also saved.
        prompts.answers = {id::No};
        authorizeThrough(first);
        QCOMPARE(prompts.boxes.size(), 2);
        QCOMPARE(Config().LastProxy, firstKey);
        QVERIFY(!Config().ShowProxyWarn);
        TConfig stored;
        stored.Load();
        QCOMPARE(stored.LastProxy, firstKey);

        // Same proxy with the warning switched off, so no new box appears.
        authorizeThrough(first);
        QCOMPARE(prompts.boxes.size(), 2);

        // A different proxy no longer matches LastProxy, so the warning shows again even though
        // ShowProxyWarn is false.
        authorizeThrough(second);
        QCOMPARE(prompts.boxes.size(), 3);

        // Setting ShowProxyWarn back on brings the warning back even for the remembered proxy.
        Config().ShowProxyWarn = true;
        authorizeThrough(first);
        QCOMPARE(prompts.boxes.size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestProxy)
#include "tst_proxy.moc"
