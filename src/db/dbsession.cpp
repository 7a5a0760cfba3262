#include "db/dbsession.h"

#include "base/operatorprompts.h"
#include "db/odbcconnection.h"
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

bool TDbSession::OpenSession()
{
    if (connection_.IsOpen())
        CloseConnection();

    bool result = true;
    SiteRefusalStatus = 0;
    try {
        BuildConnection();
        OpenConnection();
        LoadOperatorMode();
    } catch (const std::exception& e) {
        if (const auto* refused = dynamic_cast<const THttpStatusError*>(&e);
            refused && (refused->Status() == 401 || refused->Status() == 403))
            SiteRefusalStatus = refused->Status();
        ShowErrorBox(QStringLiteral("Нажмите CTRL+C чтобы скопировать сообщение об ошибке в буфер обмена"),
                     QStringLiteral("Не удается соединиться с базой данных!\n\n") + ErrorText(e) +
                         QStringLiteral("\n\n"));
        result = false;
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

void TDbSession::BuildConnection()
{
    QString user;
    QString password;
    const bool confirmed = OperatorPrompts().AskLogin(&user, &password);
    AccessUser = user;
    if (!confirmed) {
        // A cancelled login never reuses the account of an earlier one: the operator's mode
        // would then be that of whatever login was typed, unchecked by the site.
        DBConnectionString = NoLoginConnectionString;
        return;
    }
    const TSiteAnswer answer = authorizer_(DBSelectedUrl, user, password);
    DBUsername = answer.DBUsername;
    DBPass = answer.DBPass;
    DBDatabase = answer.DBDatabase;
    IM_Base = answer.IM_Base;
    CODEPAGE = answer.CODEPAGE;
    // A port that is not a number becomes 0, which the driver takes as its default port.
    const OdbcAccount account{answer.driver, answer.host, answer.port.trimmed().toInt(),
                              DBDatabase, DBUsername, DBPass};
    DBConnectionString = account.connectionString();
}

void TDbSession::OpenConnection()
{
    connection_.Open(DBConnectionString);
    keepAlive_.ConnectionLost = false;
    Q_EMIT ConnectionOpened();
    connection_.Execute(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
}

void TDbSession::LoadOperatorMode()
{
    // Cleared first: if the query fails, the previous operator's mode must not stay in force.
    AccessMode.clear();
    PriceUploadRights.reset();

    QString mode;
    QString customerId;
    bool found = false;
    {
        TDbQuery q = connection_.Query(
            QStringLiteral("SELECT vlm_mode, CAST(vlm_cst_id as UNSIGNED INTEGER) AS cst_id FROM ") +
            IM_Base + QStringLiteral(".cfg_velmar_users WHERE vlm_login = ") + SqlQuote(AccessUser));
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
        PriceUploadRights = std::make_unique<TPriceUploadRights>(customerId, IM_Base, connection_);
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

QString ServerTypeName(int serverType)
{
    return serverType == 1 ? QStringLiteral("MySQL Server") : QString();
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
