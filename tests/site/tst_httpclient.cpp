/*
 * Checks that THttpClient reports the failure where a redirect chain really ended. A plain HTTP
 * listener answers with a 302 to an https address. The listener at that address writes non-TLS
 * bytes and hangs up. GetText must then throw a TError whose message is neither empty nor the
 * redirect's status line.
 */
#include "base/error.h"
#include "site/httpclient.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace velmar;

class TestHttpClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A redirect to an https address whose peer speaks no TLS: the failure reported is the
    // TLS one, not the status of the redirect before it.
    void failureAfterARedirectIsReportedAsItself()
    {
        QTcpServer notTls;
        QVERIFY(notTls.listen(QHostAddress::LocalHost));
        // Writes at once without reading the request, then disconnects.
        connect(&notTls, &QTcpServer::newConnection, this, [&notTls] {
            QTcpSocket* peer = notTls.nextPendingConnection();
            peer->write("this is not TLS\r\n\r\n");
            peer->disconnectFromHost();
        });
        QTcpServer site;
        QVERIFY(site.listen(QHostAddress::LocalHost));
        const QByteArray location = "https://127.0.0.1:" + QByteArray::number(notTls.serverPort()) + "/velmar/auth.html";
        connect(&site, &QTcpServer::newConnection, this, [&site, location] {
            QTcpSocket* peer = site.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, peer, [peer, location] {
                // Replies only once the blank line that ends the request header has arrived.
                if (!peer->readAll().contains("\r\n\r\n"))
                    return;
                // Content-Length 0 makes the redirect response complete without a body.
                peer->write("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
                peer->disconnectFromHost();
            });
        });

        THttpClient client;
        try {
            client.GetText(QUrl(QStringLiteral("http://127.0.0.1:%1/velmar/auth.html").arg(site.serverPort())));
            QFAIL("no error");
        } catch (const TError& e) {
            // A message starting with the redirect's "HTTP/1.1" status line would mean the 302 was
            // reported instead of the TLS failure.
            QVERIFY2(!e.Message().startsWith(QStringLiteral("HTTP/1.1")), qPrintable(e.Message()));
            QVERIFY2(!e.Message().isEmpty(), "empty error");
        }
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
