#pragma once

#include <QMap>
#include <QProcess>
#include <QString>

namespace velmar::test {

// The local authorization site (velmar-authsite) for one test: started on a free port of
// 127.0.0.1 by the constructor, stopped by the destructor.
class AuthSiteProcess {
public:
    struct Options {
        QString user = QStringLiteral("operator");
        QString userPassword = QStringLiteral("operator-secret");
        // The eight account values the page hands out; see DefaultAccount().
        QMap<QString, QString> account = DefaultAccount();
        bool oneLine = false;
        bool redirect = false;
        int status = 0;  // the page answers with this status instead
    };

    static QMap<QString, QString> DefaultAccount();

    AuthSiteProcess() : AuthSiteProcess(Options()) {}
    // Throws std::runtime_error when the site does not start.
    explicit AuthSiteProcess(const Options& options);
    ~AuthSiteProcess();
    AuthSiteProcess(const AuthSiteProcess&) = delete;
    AuthSiteProcess& operator=(const AuthSiteProcess&) = delete;

    quint16 port() const { return port_; }
    // The site address as a profile holds it: "127.0.0.1:" + port.
    QString address() const;

    void stop();

private:
    QProcess process_;
    quint16 port_ = 0;
};

}  // namespace velmar::test
