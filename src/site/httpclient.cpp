/*
 * Wraps QNetworkAccessManager in a blocking client. GetText and Head send a request built by
 * NewRequest, then Finish runs a local event loop until the reply ends or TimeoutMs passes. Finish
 * turns timeouts, HTTP error statuses and network errors into a thrown TError or THttpStatusError.
 * Credentials from SetCredentials are given by Authenticate once per address within a reply.
 * Response text is decoded by the Content-Type charset, else as UTF-8, else as CP1251.
 */
#include "site/httpclient.h"

#include "base/codepage.h"
#include "base/error.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace velmar {

namespace {

// The addresses of one request whose challenge has been answered already.
const char kAnswered[] = "velmarAnsweredUrls";

QString Decode(const QByteArray& body, const QString& contentType)
{
    // For "text/html; charset=\"windows-1251\"", mid(at + 8) yields the quoted name. section drops
    // anything after the next ';' and the quotes are removed, leaving windows-1251 for the
    // decoder.
    const qsizetype at = contentType.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        QString charset = contentType.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
        charset.remove(QLatin1Char('"'));
        QStringDecoder decoder(charset.toLatin1().constData());
        // An unknown charset name or bytes that fail it fall through to the UTF-8 attempt below.
        if (decoder.isValid()) {
            QString text = decoder(body);
            if (!decoder.hasError())
                return text;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(body);
    // A body that is not valid UTF-8 is read as CP1251 instead, so it always decodes to some text.
    return utf8.hasError() ? FromCp1251(body) : text;
}

}  // namespace

THttpClient::THttpClient(QObject* parent) : QObject(parent), manager_(new QNetworkAccessManager(this))
{
    // Redirects are followed automatically, except from HTTPS to plain HTTP.
    manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    manager_->setProxy(proxy_);
    connect(manager_, &QNetworkAccessManager::authenticationRequired, this, &THttpClient::Authenticate);
}

void THttpClient::SetProxy(const QNetworkProxy& proxy)
{
    proxy_ = proxy;
    manager_->setProxy(proxy_);
}

void THttpClient::SetCredentials(const QString& user, const QString& password)
{
    user_ = user;
    password_ = password;
    // Clearing the access cache drops the credentials and connections the manager has kept, so the
    // next request asks again and gets the new login.
    manager_->clearAccessCache();
}

void THttpClient::Authenticate(QNetworkReply* reply, QAuthenticator* authenticator)
{
    // A second challenge for the same address means the site refused the login: leaving
    // the authenticator untouched lets the request fail instead of asking forever.
    QStringList answered = reply->property(kAnswered).toStringList();
    const QString url = reply->url().toString();
    // The list is stored on the reply, so it starts empty for every new request. A redirect to
    // another address within one reply can still be answered once there.
    if (answered.contains(url))
        return;
    answered.append(url);
    reply->setProperty(kAnswered, answered);
    authenticator->setUser(user_);
    authenticator->setPassword(password_);
}

QNetworkRequest THttpClient::NewRequest(const QUrl& url) const
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Velmar"));
    return request;
}

void THttpClient::Finish(QNetworkReply* reply)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    // Aborting makes the reply emit finished, which quits the loop. timedOut lets the code below
    // tell this abort apart from other errors.
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, so waiting on it would hang
    // until the timer fired.
    if (!reply->isFinished()) {
        timer.start(TimeoutMs);
        // User input stays queued while waiting, so the operator cannot act on the UI in the
        // middle of a request.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (timedOut)
        throw TError(QStringLiteral("Нет ответа от ") + reply->request().url().toString() +
                     QStringLiteral(" за ") + QString::number(TimeoutMs / 1000) + QStringLiteral(" с."));
    if (reply->error() != QNetworkReply::NoError) {
        // The status of an earlier answer (a redirect) stays on the reply when the next hop
        // fails at the connection or TLS level: that failure is the one to report.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() >= 400)
            throw THttpStatusError(status.toInt(),
                                   reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        throw TError(reply->errorString());
    }
}

QString THttpClient::GetText(const QUrl& url)
{
    // The manager owns the reply, so it is released with deleteLater rather than deleted. The
    // unique_ptr makes that happen even when Finish throws.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        manager_->get(NewRequest(url)), [](QNetworkReply* r) { r->deleteLater(); });
    Finish(reply.get());
    // Runs only after Finish returned without throwing, so the body is complete.
    return Decode(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toString());
}

void THttpClient::Head(const QUrl& url)
{
    // Has no body to decode. A normal return means the site answered without an error.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        manager_->head(NewRequest(url)), [](QNetworkReply* r) { r->deleteLater(); });
    Finish(reply.get());
}

}  // namespace velmar
