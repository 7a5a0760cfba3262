/*
 * Logs in at the shop's site. AuthorizeAtSite sets the shared client's proxy and credentials,
 * fetches the auth page and hands its text to ParseSiteAnswer, which picks the account values out
 * of it. An unusable proxy credentials file triggers a warning that the operator can silence for
 * that proxy.
 */
#include "site/siteauthorization.h"

#include "base/applog.h"
#include "base/config.h"
#include "base/operatorprompts.h"
#include "base/regexfirstgroup.h"
#include "site/httpclient.h"
#include "site/proxyhelper.h"

#include <QCoreApplication>
#include <QPointer>

namespace velmar {

namespace {

// The run's client: its cookies last as long as the program.
THttpClient& SiteClient()
{
    // QPointer becomes null if the client is destroyed, so a new one is made then; being parented
    // to the application object, it is deleted with it.
    static QPointer<THttpClient> client;
    if (!client)
        client = new THttpClient(QCoreApplication::instance());
    return *client;
}

void WarnAboutProxyCredentials(const QNetworkProxy& proxy)
{
    // Host and port are joined without a separator, e.g. proxy and 3128 give proxy3128.
    const QString proxyKey = proxy.hostName() + QString::number(proxy.port());
    TConfig& config = Config();
    if (!config.ShowProxyWarn && config.LastProxy == proxyKey)
        return;
    const QString text = QStringLiteral("Файл `") + ProxyAuthFilePath() +
                         QStringLiteral("` должен содержать две строчки в форме:\n\nusername\npassword\n"
                                        "Показывать это сообщение в дальнейшем?");
    // Only a No answer is stored, which silences the warning for this proxy until another proxy is
    // used.
    if (ShowMessageBoxTimeout(text, QStringLiteral("Внимание"), mb::YesNo | mb::IconWarning, 0) == id::No) {
        config.ShowProxyWarn = false;
        config.LastProxy = proxyKey;
        config.Save();
    }
}

}  // namespace

TSiteAnswer ParseSiteAnswer(const QString& body)
{
    QString text = body;
    // Line breaks become blanks; each lazy pattern then takes the text up to the first semicolon
    // after its key, e.g. login=shop; gives shop.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    const auto value = [&](const char* pattern) { return RegexFirstGroup(QLatin1String(pattern), text, 1); };
    TSiteAnswer answer;
    answer.DBUsername = value("login=(.*?);");
    answer.DBPass = value("password=(.*?);");
    answer.host = value("host=(.*?);");
    answer.port = value("port=(.*?);");
    answer.driver = value("driver=(.*?);");
    answer.DBDatabase = value("velmar_db=(.*?);");
    answer.IM_Base = value("korvel_db=(.*?);");
    answer.CODEPAGE = value("codepage=(.*?);");
    return answer;
}

TSiteAnswer AuthorizeAtSite(const QString& siteAddress, const QString& user, const QString& password)
{
    THttpClient& client = SiteClient();
    // A false result only warns: the proxy is still set and the request goes on.
    if (!ConfigureProxy(client, siteAddress))
        WarnAboutProxyCredentials(client.Proxy());
    client.SetCredentials(user, password);

    const QString url = QStringLiteral("http://") + siteAddress + QStringLiteral("/velmar/auth.html");
    const QNetworkProxy& proxy = client.Proxy();
    // The proxy password is masked in the log; only the user name is written.
    WriteAppLog(QStringLiteral("CONNECT TO DATABASE:"),
                QStringLiteral("proxy= ") + proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port()) +
                    QStringLiteral("  proxy auth= ") + proxy.user() + QStringLiteral(":****") +
                    QStringLiteral("  url= ") + url);
    return ParseSiteAnswer(client.GetText(QUrl(url)));
}

}  // namespace velmar
