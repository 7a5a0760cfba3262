/*
 * Checks that a profile's site answers over HTTP and that its host accepts a TCP connection on a
 * database port, reporting each outcome to the operator in a message box. CheckConnection
 * configures a THttpClient with the proxy chosen for the address and sends a HEAD request. Only if
 * that succeeds does it open a direct socket. DatabaseCheckPort supplies the port, from the
 * environment or 3306.
 */
#include "site/connectioncheck.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "site/httpclient.h"
#include "site/proxyhelper.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUrl>

namespace velmar {

quint16 DatabaseCheckPort()
{
    // A private server (the demo's) listens elsewhere than the standard port.
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VELMAR_CHECK_DB_PORT", &ok);
    // Values that are non-numeric, zero, negative or above 65535 fall back to 3306:
    // VELMAR_CHECK_DB_PORT=70000 gives 3306, and 3307 gives 3307.
    return ok && port > 0 && port < 65536 ? static_cast<quint16>(port) : quint16(3306);
}

bool CheckConnection(const QString& address, quint16 databasePort)
{
    const QString url = QStringLiteral("http://") + address;
    THttpClient client;
    ConfigureProxy(client, address);
    const QNetworkProxy& proxy = client.Proxy();
    // With a proxy port of 0 the note stays empty, so the messages add no proxy line.
    const QString proxyNote = proxy.port() != 0 ? QStringLiteral("\nHTTP-прокси: ") + proxy.hostName() +
                                                      QLatin1Char(':') + QString::number(proxy.port())
                                                : QString();
    try {
        // Any TError from the request, whether a timeout, an HTTP status of 400 or more, or a
        // network failure, ends the check here before the socket is tried.
        client.Head(QUrl(url));
    } catch (const TError&) {
        ShowErrorBox(QStringLiteral("Ошибка"), QStringLiteral("Не удалось установить соединение по адресу ") + url +
                                                  proxyNote + QStringLiteral("\nПроверьте настройки сети."));
        return false;
    }

    // The address may carry the site's own port; the database listens on the host.
    QTcpSocket socket;
    // NoProxy keeps the socket off any application-wide proxy, so the probe reaches the host
    // itself even when HTTP went through the proxy.
    socket.setProxy(QNetworkProxy::NoProxy);
    // QUrl drops a port written in the address: "host:8080" is probed as host on databasePort.
    socket.connectToHost(QUrl(url).host(), databasePort);
    // Waits as long as an HTTP request may, THttpClient::TimeoutMs.
    if (!socket.waitForConnected(THttpClient::TimeoutMs)) {
        ShowErrorBox(QStringLiteral("Ошибка"), QStringLiteral("Не удалось установить соединение с сервером ") +
                                                  address + QStringLiteral(" по TCP порту ") +
                                                  QString::number(databasePort) +
                                                  QStringLiteral(".\nПроверьте настройки сети."));
        return false;
    }
    socket.disconnectFromHost();
    ShowMessageBoxTimeout(QStringLiteral("Сервер ") + address + QStringLiteral(" доступен.") + proxyNote,
                          QStringLiteral("Velmar"), mb::Ok, 0);
    return true;
}

}  // namespace velmar
