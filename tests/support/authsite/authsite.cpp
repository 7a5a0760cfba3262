// velmar-authsite: a small stand-in for a shop's authorization site, for the tests and the
// demo. It listens on 127.0.0.1 and serves "/velmar/auth.html" with the eight values of a
// database account to an operator who logs in with HTTP basic authentication. Requests in
// the proxy form ("GET http://host/path") are served as its own, so tests can also use it
// as the HTTP proxy.

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>

#include <sys/prctl.h>

#include <csignal>

namespace {

// These are the eight account keys, in the order Account writes them. They are also the only names
// main accepts for --set, and it reads each one from VELMAR_AUTHSITE_DB_ followed by the
// upper-cased key.
const QStringList kKeys = {QStringLiteral("login"),  QStringLiteral("password"),  QStringLiteral("host"),
                           QStringLiteral("port"),   QStringLiteral("driver"),    QStringLiteral("velmar_db"),
                           QStringLiteral("korvel_db"), QStringLiteral("codepage")};

// Limits the bytes buffered for one request head before the blank line arrives; past it, Read
// answers 400 instead of waiting for more.
constexpr qsizetype kMaxRequest = 64 * 1024;

// Holds what main gathers from the command line and the environment, and Site reads it on every
// request. A status of 0 means the auth page serves normally; any other value is sent as that
// page's answer.
struct Settings {
    QString user;
    QString userPassword;
    QMap<QString, QString> account;
    bool oneLine = false;
    bool redirect = false;
    int status = 0;
};

// A reply before framing: Answer adds the status line, a default Content-Type when the headers
// carry none, Content-Length and Connection: close.
struct Response {
    int status = 200;
    QByteArray body;
    QList<QByteArray> headers;
};

// A code missing from the table, such as 418, gets the generic word Status, so any number given to
// --status still yields a well-formed status line.
QByteArray ReasonPhrase(int status)
{
    static const QHash<int, QByteArray> phrases = {
        {200, "OK"},           {302, "Found"},
        {400, "Bad Request"},  {401, "Unauthorized"},
        {403, "Forbidden"},    {404, "Not Found"},
        {405, "Method Not Allowed"}, {500, "Internal Server Error"},
        {502, "Bad Gateway"},  {503, "Service Unavailable"},
    };
    return phrases.value(status, "Status");
}

// With no text given, the body is the reason phrase followed by CRLF; for example, Text(404)
// carries Not Found.
Response Text(int status, const QByteArray& text = QByteArray())
{
    return {status, text.isEmpty() ? ReasonPhrase(status) + "\r\n" : text, {}};
}

// Each connection gets one request and one answer, and then the socket is closed. Accept wires up
// sockets, Read gathers bytes up to the end of the header and parses them, Route picks the reply,
// Account checks credentials, and Answer writes the reply and disconnects.
class Site : public QObject {
public:
    explicit Site(Settings settings) : settings_(std::move(settings))
    {
        // A random 64-bit token in hex, fixed for the life of the process. The redirect hands it
        // out as a cookie, and the account page compares against it.
        session_ = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        connect(&server_, &QTcpServer::newConnection, this, &Site::Accept);
    }

    // Binds only the loopback address. Port 0 lets the system pick a free port, which Port then
    // reports.
    bool Listen(quint16 port) { return server_.listen(QHostAddress::LocalHost, port); }
    quint16 Port() const { return server_.serverPort(); }
    QString Error() const { return server_.errorString(); }

private:
    void Accept()
    {
        // Drains every pending connection, because one newConnection signal may stand for several.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
            // The socket deletes itself once the peer closes it or Answer disconnects it.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void Read(QTcpSocket* socket)
    {
        // Bytes arrive in pieces, so each socket's buffer holds what has come so far until the
        // header terminator appears.
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        // Only the head is parsed, and any request body is ignored, since only GET and HEAD are
        // routed.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > kMaxRequest)
                Answer(socket, "GET", "?", Text(400));
            return;
        }
        // Lines are split on LF alone; trimmed() and the header trimming below drop the CR each
        // one still carries.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // Each connection serves a single request, so its buffer is dropped before answering.
        buffers_.remove(socket);
        // The request line must have exactly a method, a target and a version; for example, GET
        // /velmar/auth.html HTTP/1.1 gives three parts.
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3) {
            Answer(socket, "GET", "?", Text(400));
            return;
        }
        // Header names are lower-cased so that the lookups for authorization and cookie match any
        // case. A repeated header keeps its last value.
        QHash<QByteArray, QByteArray> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // colon > 0 skips lines with no colon, as well as lines that start with one.
            if (colon > 0)
                headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const QByteArray& method = requestLine[0];
        QByteArray target = requestLine[1];
        // A request through a proxy names the whole address; this site then is the proxy.
        if (target.startsWith("http://")) {
            const qsizetype slash = target.indexOf('/', 7);
            target = slash < 0 ? QByteArray("/") : target.mid(slash);
        }
        // The query string is cut off, so routing sees only the path.
        const QByteArray path = target.split('?').first();
        Answer(socket, method, path, Route(method, path, headers));
    }

    // On the auth page, a --status value takes precedence over --redirect, and both take
    // precedence over the login check.
    Response Route(const QByteArray& method, const QByteArray& path, const QHash<QByteArray, QByteArray>& headers)
    {
        // HEAD is routed like GET; Answer then leaves out the body but still reports its length.
        if (method != "GET" && method != "HEAD")
            return Text(405);
        if (path == "/")
            return {200, "<html><body>Velmar authorization site</body></html>\r\n", {"Content-Type: text/html"}};
        if (path == "/velmar/auth.html") {
            if (settings_.status != 0)
                return Text(settings_.status);
            if (settings_.redirect)
                return {302, "", {"Location: /velmar/account.html", "Set-Cookie: velmar_session=" + session_ + "; Path=/"}};
            return Account(headers);
        }
        // Without --redirect this page does not exist and falls through to 404.
        if (path == "/velmar/account.html" && settings_.redirect) {
            // Reached only by the redirect, which hands out the session cookie.
            bool known = false;
            // A match on any one of the semicolon-separated pairs is enough. A missing Cookie
            // header yields one empty pair and therefore 403.
            for (const QByteArray& cookie : headers.value("cookie").split(';'))
                known = known || cookie.trimmed() == "velmar_session=" + session_;
            if (!known)
                return Text(403);
            return Account(headers);
        }
        return Text(404);
    }

    // The whole Authorization header is compared with the one built from the configured user and
    // password, so the scheme word and the encoding must match byte for byte.
    Response Account(const QHash<QByteArray, QByteArray>& headers)
    {
        const QByteArray expected =
            "Basic " + (settings_.user + QLatin1Char(':') + settings_.userPassword).toUtf8().toBase64();
        if (headers.value("authorization") != expected)
            return {401, ReasonPhrase(401) + "\r\n", {"WWW-Authenticate: Basic realm=\"Velmar\""}};
        QStringList pairs;
        // Each pair ends in a semicolon. A key with no value in the map gives an empty value, for
        // example korvel_db=;.
        for (const QString& key : kKeys)
            pairs.append(key + QLatin1Char('=') + settings_.account.value(key) + QLatin1Char(';'));
        // With --one-line the pairs run together as login=a;password=b;…, and otherwise there is
        // one pair per line. Either way the body ends with CRLF.
        const QString separator = settings_.oneLine ? QString() : QStringLiteral("\r\n");
        return {200, (pairs.join(separator) + QStringLiteral("\r\n")).toUtf8(), {"Content-Type: text/plain; charset=utf-8"}};
    }

    // Sends the framed reply, closes the connection, and logs the method, path and status to
    // stderr.
    void Answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& path, const Response& response)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + ReasonPhrase(response.status) + "\r\n";
        bool typed = false;
        for (const QByteArray& h : response.headers) {
            head += h + "\r\n";
            // A Content-Type among the given headers suppresses the plain-text default added
            // below.
            typed = typed || h.startsWith("Content-Type:");
        }
        if (!typed)
            head += "Content-Type: text/plain; charset=utf-8\r\n";
        // Content-Length is the body's size even for HEAD. Connection: close matches the
        // disconnect that follows.
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head);
        if (method != "HEAD")
            socket->write(response.body);
        // The connection closes once pending writes are sent, and the disconnected signal then
        // deletes the socket.
        socket->disconnectFromHost();
        QTextStream(stderr) << method << ' ' << path << ' ' << response.status << Qt::endl;
    }

    Settings settings_;
    QByteArray session_;
    QTcpServer server_;
    // Holds partial request heads, keyed by socket pointer.
    QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace

// Reads the options and environment into Settings and refuses to start without operator
// credentials or with an unknown key. It then listens and prints the bound port as the first line
// of stdout.
int main(int argc, char* argv[])
{
    // Goes with the program that started it, even when that one is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmar-authsite"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves /velmar/auth.html on 127.0.0.1 with the values of one database account, to an operator "
        "who logs in with HTTP basic authentication. The operator's password is taken from "
        "VELMAR_AUTHSITE_USER_PASSWORD; each account value from --set or from VELMAR_AUTHSITE_DB_<KEY> "
        "(for example VELMAR_AUTHSITE_DB_PASSWORD). Prints the port it listens on."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (default: a free one)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("The operator login the site accepts."),
                                        QStringLiteral("name"));
    const QCommandLineOption setOption(QStringLiteral("set"),
                                       QStringLiteral("An account value: login, password, host, port, driver, "
                                                      "velmar_db, korvel_db or codepage."),
                                       QStringLiteral("key=value"));
    const QCommandLineOption oneLineOption(QStringLiteral("one-line"),
                                           QStringLiteral("All pairs on one line (default: one pair per line)."));
    const QCommandLineOption redirectOption(
        QStringLiteral("redirect"),
        QStringLiteral("The page redirects to /velmar/account.html, which wants the session cookie it sets."));
    const QCommandLineOption statusOption(QStringLiteral("status"),
                                          QStringLiteral("The page answers with this HTTP status instead."),
                                          QStringLiteral("code"), QStringLiteral("0"));
    parser.addOptions({portOption, userOption, setOption, oneLineOption, redirectOption, statusOption});
    parser.process(app);

    QTextStream err(stderr);
    Settings settings;
    settings.user = parser.value(userOption);
    // The operator password comes only from the environment; the command line carries only the
    // login.
    settings.userPassword = qEnvironmentVariable("VELMAR_AUTHSITE_USER_PASSWORD");
    // Exit code 2 marks a usage error and exit code 1 a failure to listen.
    if (settings.user.isEmpty() || settings.userPassword.isEmpty()) {
        err << "velmar-authsite: --user and VELMAR_AUTHSITE_USER_PASSWORD are required" << Qt::endl;
        return 2;
    }
    // Environment values go in first, so that any --set applied next overrides them. For example,
    // the key velmar_db reads VELMAR_AUTHSITE_DB_VELMAR_DB.
    for (const QString& key : kKeys)
        settings.account.insert(key, qEnvironmentVariable((QStringLiteral("VELMAR_AUTHSITE_DB_") + key.toUpper()).toLatin1().constData()));
    for (const QString& pair : parser.values(setOption)) {
        // Only the first = separates key from value: password=db=secret gives the key password and
        // the value db=secret.
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        if (!kKeys.contains(key)) {
            err << "velmar-authsite: unknown account key " << key << Qt::endl;
            return 2;
        }
        settings.account.insert(key, pair.section(QLatin1Char('='), 1));
    }
    settings.oneLine = parser.isSet(oneLineOption);
    settings.redirect = parser.isSet(redirectOption);
    // A --status that is not a number converts to 0, which means no override.
    settings.status = parser.value(statusOption).toInt();

    Site site(settings);
    if (!site.Listen(quint16(parser.value(portOption).toUInt()))) {
        err << "velmar-authsite: " << site.Error() << Qt::endl;
        return 1;
    }
    // The port is printed only after listen has succeeded, and endl flushes it, so a reader
    // waiting on the pipe sees it at once.
    QTextStream(stdout) << site.Port() << Qt::endl;
    return app.exec();
}
