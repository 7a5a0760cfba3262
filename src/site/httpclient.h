#pragma once

#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>

#include "base/error.h"

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace velmar {

// A site that answered with an error status (401 for a refused login, 404, 500 ...).
class THttpStatusError : public TError {
public:
    THttpStatusError(int status, const QString& reason)
        : TError(QStringLiteral("HTTP/1.1 ") + QString::number(status) + QLatin1Char(' ') + reason), status_(status)
    {
    }
    int Status() const { return status_; }

private:
    int status_;
};

// A blocking HTTP client for the few requests the program sends to a shop's site. The
// caller waits until the answer arrives or the time-out passes; meanwhile the event loop
// runs without user input. Redirects are followed (never from https down to http),
// cookies are kept for the client's life, TLS certificates are verified, and an HTTP
// authentication challenge is answered once per address with the credentials set here.
class THttpClient : public QObject {
    Q_OBJECT

public:
    static constexpr int TimeoutMs = 30000;

    explicit THttpClient(QObject* parent = nullptr);

    void SetProxy(const QNetworkProxy& proxy);
    const QNetworkProxy& Proxy() const { return proxy_; }

    // The credentials for the site's challenge. Those the client learnt before are
    // forgotten, so a new login is never answered with an old one.
    void SetCredentials(const QString& user, const QString& password);

    // The body of a successful GET, decoded by the answer's charset (UTF-8, else
    // Windows-1251, when it names none). Throws TError with the reason on failure.
    QString GetText(const QUrl& url);
    // Throws TError with the reason when the request fails.
    void Head(const QUrl& url);

private:
    // Waits for the reply; throws TError unless it ends successfully.
    void Finish(QNetworkReply* reply);
    QNetworkRequest NewRequest(const QUrl& url) const;
    void Authenticate(QNetworkReply* reply, QAuthenticator* authenticator);

    QNetworkAccessManager* manager_;
    QNetworkProxy proxy_{QNetworkProxy::NoProxy};
    QString user_;
    QString password_;
};

}  // namespace velmar
