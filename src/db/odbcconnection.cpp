#include "db/odbcconnection.h"

#include <soci/odbc/soci-odbc.h>
#include <soci/soci.h>

namespace velmar {

QString OdbcAttributeValue(const QString& value)
{
    static const QString special = QStringLiteral(";{}=");
    bool needsBraces = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    for (const QChar c : value) {
        if (special.contains(c)) {
            needsBraces = true;
            break;
        }
    }
    if (!needsBraces)
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

QString OdbcAccount::connectionString() const
{
    QString driverName = driver;
    driverName.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return QStringLiteral("DRIVER={%1};DATABASE=%2;SERVER=%3;PORT=%4;OPTION=131201;UID=%5;PWD=%6;"
                          "CHARSET=utf8mb4")
        .arg(driverName, OdbcAttributeValue(database), OdbcAttributeValue(host),
             QString::number(port), OdbcAttributeValue(user), OdbcAttributeValue(password));
}

std::unique_ptr<soci::session> OpenOdbcSession(const QString& connectionString)
{
    // SQL_DRIVER_NOPROMPT: the driver reports a refused login instead of trying to show a
    // login dialog of its own (which fails and hides the server's reason).
    soci::connection_parameters parameters(soci::odbc, connectionString.toStdString());
    parameters.set_option(soci::odbc_option_driver_complete, "0");
    auto session = std::make_unique<soci::session>(parameters);
    // The loads rely on implicit column defaults and lenient conversions, which a strict
    // server (the default of MariaDB 10.2.4 and MySQL 5.7) refuses; the rest of the
    // server's mode is kept.
    *session << "SET SESSION sql_mode = TRIM(BOTH ',' FROM "
                "REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), "
                "',STRICT_TRANS_TABLES,', ','), ',STRICT_ALL_TABLES,', ','), ',NO_ZERO_DATE,', ','), "
                "',NO_ZERO_IN_DATE,', ','), ',ERROR_FOR_DIVISION_BY_ZERO,', ','))";
    return session;
}

}  // namespace velmar
