#include "db/dbsession.h"

#include "base/config.h"
#include "base/operatorprompts.h"
#include "db/odbcconnection.h"
#include "db/schemasteps.h"
#include "db/sqltext.h"
#include "site/httpclient.h"

namespace velmar {

namespace {

// Before any login the connection string names this ODBC data source, so a connection
// attempt without a login fails unless a developer has set one up.
const QString NoLoginConnectionString = QStringLiteral("DSN=velmar_debug");

}  // namespace

TDbSession::TDbSession(QObject* parent)
    : QObject(parent), DBConnectionString(NoLoginConnectionString), authorizer_(AuthorizeAtSite)
{
}

TDbSession::~TDbSession() = default;

QString SiteRefusalText(int status)
{
    return QStringLiteral("Сайт отказал в авторизации (HTTP ") + QString::number(status) +
           QStringLiteral("): неверное имя пользователя или пароль.");
}

bool TDbSession::OpenSession()
{
    SiteRefusalStatus = 0;
    // The connection in use stays until the site has accepted a login: a mistyped one
    // does not end a working session.
    for (;;) {
        try {
            // An operator who gives up after a refusal has been told why, and keeps the
            // session in use, if any.
            if (!BuildConnection() && SiteRefusalStatus != 0)
                return false;
            SiteRefusalStatus = 0;
            break;
        } catch (const THttpStatusError& e) {
            if (e.Status() != 401 && e.Status() != 403)
                return ReportConnectFailure(ErrorText(e));
            SiteRefusalStatus = e.Status();
            if (!OperatorPrompts().CanAskAgain())
                return ReportConnectFailure(SiteRefusalText(e.Status()));
            OperatorPrompts().MessageBox(SiteRefusalText(e.Status()) + QStringLiteral("\n\nВведите их снова."),
                                         QStringLiteral("Velmar"), mb::Ok | mb::IconWarning, 0);
        } catch (const std::exception& e) {
            return ReportConnectFailure(ErrorText(e));
        }
    }

    if (connection_.IsOpen())
        CloseConnection();
    bool result = true;
    try {
        OpenConnection();
        LoadOperatorMode();
    } catch (const std::exception& e) {
        result = ReportConnectFailure(ErrorText(e));
    }
    if (!connection_.IsOpen())
        return false;

    // No "set names", whatever CODEPAGE says: CHARSET=utf8mb4 in the connection string fixes
    // the connection's character set, the driver refuses SET NAMES, and any other character
    // set would make the server misread the UTF-8 the driver sends. The server converts to
    // the tables' own character sets.
    if (ServerType == 1)
        connection_.Execute(QStringLiteral("SET AUTOCOMMIT=1"));

    try {
        EnsureUnknownProducer();
    } catch (const std::exception& e) {
        ShowErrorBox(QStringLiteral("Ошибка! "),
                     QStringLiteral("Не могу проверить корректность справочника производителей!\n"
                                    "База отсоединена!\n\nОШИБКА: ") +
                         ErrorText(e));
        CloseConnection();
        return false;
    }
    return result;
}

bool TDbSession::ReportConnectFailure(const QString& why)
{
    ShowErrorBox(QStringLiteral("Нажмите CTRL+C чтобы скопировать сообщение об ошибке в буфер обмена"),
                 QStringLiteral("Не удается соединиться с базой данных!\n\n") + why + QStringLiteral("\n\n"));
    return false;
}

bool TDbSession::BuildConnection()
{
    QString user = LastLoginFor(DBSelectedUrl);
    QString password;
    const bool confirmed = OperatorPrompts().AskLogin(&user, &password);
    if (!confirmed) {
        // A cancelled login never reuses the account of an earlier one: the operator's mode
        // would then be that of whatever login was typed, unchecked by the site.
        AccessUser = user;
        DBConnectionString = NoLoginConnectionString;
        return false;
    }
    const TSiteAnswer answer = authorizer_(DBSelectedUrl, user, password);
    AccessUser = user;
    RememberLogin(DBSelectedUrl, user);
    DBUsername = answer.DBUsername;
    DBPass = answer.DBPass;
    DBDatabase = answer.DBDatabase;
    IM_Base = answer.IM_Base;
    CODEPAGE = answer.CODEPAGE;
    // A port that is not a number becomes 0, which the driver takes as its default port.
    const OdbcAccount account{answer.driver, answer.host, answer.port.trimmed().toInt(),
                              DBDatabase, DBUsername, DBPass};
    DBConnectionString = account.connectionString();
    return true;
}

void TDbSession::OpenConnection()
{
    connection_.Open(DBConnectionString);
    keepAlive_.ConnectionLost = false;
    Q_EMIT ConnectionOpened();
    connection_.Execute(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    BringSchemaUpToDate(connection_);
    ServerName = ServerNameOf(connection_.QueryValue(QStringLiteral("SELECT VERSION()")).value_or(QString()));
}

void TDbSession::LoadOperatorMode()
{
    // Cleared first: if the query fails, the previous operator's mode must not stay in force.
    AccessMode.clear();
    PriceUploadRights.reset();

    // Without a name the server would read ".cfg_velmar_users" and answer with a syntax error.
    if (IM_Base.trimmed().isEmpty())
        throw TDbError(QStringLiteral("В настройках подключения не указана база данных интернет-магазина."));
    QString mode;
    QString customerId;
    bool found = false;
    {
        TDbQuery q = connection_.Query(
            QStringLiteral("SELECT vlm_mode, CAST(vlm_cst_id as UNSIGNED INTEGER) AS cst_id FROM ") +
            SqlIdentifier(IM_Base.trimmed()) + QStringLiteral(".cfg_velmar_users WHERE vlm_login = ") +
            SqlQuote(AccessUser));
        if (q.Next()) {
            found = true;
            mode = q.Text(QStringLiteral("vlm_mode"));
            if (!q.IsNull(QStringLiteral("cst_id")))
                customerId = q.Text(QStringLiteral("cst_id"));
        }
    }
    if (!found) {
        AccessMode = QStringLiteral("all");
        return;
    }
    AccessMode = mode;
    if (AccessMode == QLatin1String("price_upload") && !customerId.isNull())
        PriceUploadRights = std::make_unique<TPriceUploadRights>(customerId, IM_Base.trimmed(), connection_);
}

void TDbSession::EnsureUnknownProducer()
{
    bool exists = false;
    {
        TDbQuery q = connection_.Query(QStringLiteral("SELECT prd_id FROM producers WHERE prd_id = 1"));
        exists = q.Next();
    }
    if (exists)
        return;
    connection_.Execute(QStringLiteral(
        "INSERT INTO producers(prd_id, prd_name, unknown, isnew) VALUES(1, 'Неизветный произв.',1, 0)"));
    if (connection_.InTransaction())
        connection_.Commit();
}

void TDbSession::CloseSessionAtExit()
{
    if (!connection_.IsOpen())
        return;
    try {
        connection_.Execute(QStringLiteral("commit"));
    } catch (const std::exception&) {
        // The run ends either way.
    }
    CloseConnection();
}

void TDbSession::CloseConnection()
{
    const bool wasOpen = connection_.IsOpen();
    connection_.Close();
    if (wasOpen)
        Q_EMIT ConnectionClosed();
}

void TDbSession::SetKeepAlive(bool enabled, bool reconnectOffered)
{
    keepAlive_.Enabled = enabled;
    keepAlive_.ReconnectOffered = reconnectOffered;
}

TDbSession& DbSession()
{
    static TDbSession session;
    return session;
}

QString ServerNameOf(const QString& version)
{
    // "10.11.6-MariaDB-0+deb12u1" is "MariaDB 10.11.6"; "8.0.36" is "MySQL 8.0.36".
    const QString number = version.section(QLatin1Char('-'), 0, 0).trimmed();
    if (number.isEmpty())
        return QString();
    return (version.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive) ? QStringLiteral("MariaDB ")
                                                                             : QStringLiteral("MySQL ")) +
           number;
}

QString OperatorErrorText(const QString& errorText)
{
    if (!errorText.contains(QLatin1String("Lock wait timeout")))
        return errorText;
    return QStringLiteral(
        "Внимание! Ваше предыдущее действие в программе Velmar было прервано или завершено с "
        "ошибкой. Система занята отменой данного действия и не может выполнить новое. Подождите "
        "некоторое время (зависит от объема передаваемых данных, от 15 мин до 1 часа), и "
        "попробуйте снова.");
}

}  // namespace velmar
