#include "authsiteprocess.h"

#include <QProcessEnvironment>

#include <stdexcept>

namespace velmar::test {

// These are the values the page hands out when a test gives none of its own. The keys are the
// eight the site knows, and a test may override any of them in Options::account.
QMap<QString, QString> AuthSiteProcess::DefaultAccount()
{
    return {
        {QStringLiteral("login"), QStringLiteral("shop_loader")},
        {QStringLiteral("password"), QStringLiteral("db=secret")},
        {QStringLiteral("host"), QStringLiteral("db.example.test")},
        {QStringLiteral("port"), QStringLiteral("3307")},
        {QStringLiteral("driver"), QStringLiteral("MariaDB Unicode")},
        {QStringLiteral("velmar_db"), QStringLiteral("velmar")},
        {QStringLiteral("korvel_db"), QStringLiteral("shop")},
        {QStringLiteral("codepage"), QStringLiteral("cp1251")},
    };
}

AuthSiteProcess::AuthSiteProcess(const Options& options)
{
    // Secrets travel in the environment, where other users cannot read them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMAR_AUTHSITE_USER_PASSWORD"), options.userPassword);
    // A key is upper-cased into the name the site looks up; for example, velmar_db becomes
    // VELMAR_AUTHSITE_DB_VELMAR_DB.
    for (auto it = options.account.cbegin(); it != options.account.cend(); ++it)
        env.insert(QStringLiteral("VELMAR_AUTHSITE_DB_") + it.key().toUpper(), it.value());
    QStringList args{QStringLiteral("--user"), options.user};
    if (options.oneLine)
        args << QStringLiteral("--one-line");
    if (options.redirect)
        args << QStringLiteral("--redirect");
    if (options.status != 0)
        args << QStringLiteral("--status") << QString::number(options.status);

    process_.setProcessEnvironment(env);
    // The site's stderr request log shows up in the test's own output, which leaves stdout for the
    // port line alone.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(VELMAR_AUTHSITE_EXE), args);
    if (!process_.waitForStarted(10000))
        throw std::runtime_error("velmar-authsite did not start: " + process_.errorString().toStdString());
    // Each wait allows 10 s for more output, until a whole line has arrived. A site that exits or
    // stays silent without printing one is stopped, and the constructor throws.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(10000)) {
            stop();
            throw std::runtime_error("velmar-authsite did not report its port");
        }
    }
    port_ = quint16(process_.readLine().trimmed().toUInt());
    // A first line that is not a number parses to 0, which is treated as no port at all.
    if (port_ == 0) {
        stop();
        throw std::runtime_error("velmar-authsite reported no port");
    }
}

AuthSiteProcess::~AuthSiteProcess()
{
    stop();
}

QString AuthSiteProcess::address() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(port_);
}

void AuthSiteProcess::stop()
{
    // Returns at once when the process has already ended, so the destructor does nothing after an
    // explicit stop.
    if (process_.state() == QProcess::NotRunning)
        return;
    // The process first gets SIGTERM and 5 s to exit; only after that does it get SIGKILL.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

}  // namespace velmar::test
