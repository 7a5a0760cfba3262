#pragma once

#include "db/dbconnection.h"
#include "db/keepalive.h"
#include "db/priceuploadrights.h"
#include "site/siteauthorization.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace velmar {

// The one database session of a run: the connection, the values the site handed out for
// it, and the operator's mode and rights. The main window owns its use; the load and the
// merge threads borrow the connection while the keep-alive is off.
class TDbSession : public QObject {
    Q_OBJECT
public:
    // Asks the shop's site for the database account; throws TError when it cannot.
    using TSiteAuthorizer = std::function<TSiteAnswer(const QString& siteAddress,
                                                      const QString& user,
                                                      const QString& password)>;

    explicit TDbSession(QObject* parent = nullptr);
    ~TDbSession() override;

    QString DBSelectedUrl;  // the site of the chosen profile
    QString AccessUser;     // the operator's login as typed
    QString DBUsername;
    QString DBPass;
    QString DBDatabase;  // the program's own database, the connection's default one
    QString IM_Base;     // the shop's database, written before every shop table name
    QString CODEPAGE;    // the site's character set name; "-" means none
    QString DBConnectionString;  // the connection string last built
    quint8 ServerType = 1;       // 1 = MySQL Server, the only dialect
    QString ServerName;          // the server connected last, by its own version: "MariaDB 10.11.6"
    QString AccessMode;          // "all", or the mode stored for the login
    std::unique_ptr<TPriceUploadRights> PriceUploadRights;  // mode "price_upload" only
    // The status with which the site answered the last OpenSession's authorization when
    // it refused it (401, 403); 0 otherwise.
    int SiteRefusalStatus = 0;

    TDbConnection& Connection() { return connection_; }
    TKeepAlive& KeepAlive() { return keepAlive_; }

    // The site authorization of BuildConnection; AuthorizeAtSite unless replaced.
    void SetSiteAuthorizer(TSiteAuthorizer authorizer) { authorizer_ = std::move(authorizer); }

    // Login, site authorization, connection, operator mode, the producer check. Failures
    // are reported to the operator and give false; a failing "SET AUTOCOMMIT=1" throws
    // TDbError to the caller. A login the site refuses is asked again where an operator can
    // answer; until the site accepts one, an open connection stays as it is.
    bool OpenSession();
    // Asks the login and the site and builds DBConnectionString; false when the operator
    // cancelled the login (the string then names the developer's data source); throws TError.
    bool BuildConnection();
    // Sets AccessMode and PriceUploadRights for AccessUser; throws TDbError.
    void LoadOperatorMode();

    // Commits and disconnects at the end of the run; errors are ignored.
    void CloseSessionAtExit();
    void CloseConnection();

    // The first two keep-alive flags.
    void SetKeepAlive(bool enabled, bool reconnectOffered);

Q_SIGNALS:
    void ConnectionOpened();
    void ConnectionClosed();

private:
    void OpenConnection();
    // Tells the operator why no session opened; false.
    bool ReportConnectFailure(const QString& why);
    void EnsureUnknownProducer();

    TDbConnection connection_;
    TKeepAlive keepAlive_{*this};
    TSiteAuthorizer authorizer_;
};

// The session of the run.
TDbSession& DbSession();

// What the operator is told when the site refused the login with status (401, 403).
QString SiteRefusalText(int status);

// The server as the status bar names it, from its VERSION(): "MariaDB 10.11.6".
QString ServerNameOf(const QString& version);

// What is logged and shown for a failed database operation: a lock wait time-out of the
// server (a previous action is still being undone) gets a notice the operator can act on.
QString OperatorErrorText(const QString& errorText);

}  // namespace velmar
