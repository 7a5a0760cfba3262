/*
 * Works out the HTTP proxy for a target address from the environment and gives it to a THttpClient
 * together with credentials from a file. ProxyFromEnvironment parses the proxy variable into host
 * and port. ConfigureProxy decides from that whether a proxy is used and reads the credentials
 * file through FileLines.
 */
#include "site/proxyhelper.h"

#include "base/codepage.h"
#include "base/programdirs.h"
#include "site/httpclient.h"

#include <QFile>
#include <QNetworkProxy>

namespace velmar {

namespace {

QString EnvironmentValue(const char* lower, const char* upper)
{
    // The lower-case variable wins; the upper-case one is used only when the lower-case one is
    // unset or empty.
    const QString value = qEnvironmentVariable(lower);
    return value.isEmpty() ? qEnvironmentVariable(upper) : value;
}

// The file's lines as a text editor shows them: a final line break ends the last line
// rather than starting another. An unreadable file has no lines.
QStringList FileLines(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Example: user, CR LF, pass, CR LF gives the lines user and pass; a file holding only user
    // and a line break gives one line, too few for ConfigureProxy.
    QString text = FromCp1251(file.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

}  // namespace

TProxyServer ProxyFromEnvironment(const QString& address)
{
    QString proxy = EnvironmentValue("http_proxy", "HTTP_PROXY").trimmed();
    if (proxy.isEmpty())
        return {};
    const QStringList exceptions =
        EnvironmentValue("no_proxy", "NO_PROXY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& entry : exceptions) {
        const QString e = entry.trimmed();
        // This is a plain substring test, so the entry localhost also matches the address
        // shop.localhost.
        if (!e.isEmpty() && address.contains(e))
            return {};
    }
    const qsizetype scheme = proxy.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        proxy = proxy.mid(scheme + 3);
    // Credentials written into the address are not the proxy's name: the credentials file
    // is where they come from.
    const qsizetype at = proxy.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        proxy = proxy.mid(at + 1);
    const qsizetype slash = proxy.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        proxy.truncate(slash);

    TProxyServer server;
    const qsizetype colon = proxy.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        server.host = proxy;
        server.port = 80;
    } else {
        server.host = proxy.left(colon);
        bool ok = false;
        const int port = proxy.mid(colon + 1).toInt(&ok);
        // A port that is not a number or lies outside 0..65535 becomes 0.
        server.port = ok && port >= 0 && port <= 65535 ? port : 0;
    }
    return server;
}

QString ProxyAuthFilePath()
{
    return ProgramDirs().config + QStringLiteral("/proxy_auth.ini");
}

bool ConfigureProxy(THttpClient& client, const QString& address)
{
    const TProxyServer server = ProxyFromEnvironment(address);
    // Only the empty server from ProxyFromEnvironment means no proxy; the client's proxy is then
    // reset explicitly.
    if (server.host.isEmpty() && server.port == 0) {
        client.SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return true;
    }
    // Starting from the client's current credentials lets a file with fewer than two lines keep
    // them, as does port 0, which skips the file.
    QString user = client.Proxy().user();
    QString password = client.Proxy().password();
    bool available = true;
    if (server.port != 0) {
        QFile file(ProxyAuthFilePath());
        if (!file.exists()) {
            user.clear();
            password.clear();
        } else {
            const QStringList lines = FileLines(file);
            if (lines.size() >= 2) {
                user = lines[0];
                password = lines[1];
            } else {
                available = false;
            }
        }
    }
    client.SetProxy(QNetworkProxy(QNetworkProxy::HttpProxy, server.host, quint16(server.port), user, password));
    return available;
}

}  // namespace velmar
