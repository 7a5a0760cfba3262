#pragma once

#include <QString>

#include <memory>

namespace soci {
class session;
}

namespace velmar {

// What an ODBC connection to the shop's server needs. The site authorization fills it;
// tests fill it from the private server's environment.
struct OdbcAccount {
    QString driver;
    QString host;
    int port = 3306;
    QString database;
    QString user;
    QString password;

    // "DRIVER={..};DATABASE=..;SERVER=..;PORT=..;OPTION=131201;UID=..;PWD=..;CHARSET=utf8mb4".
    // Text goes to the server as UTF-8 whatever the tables' character sets are.
    QString connectionString() const;
};

// One attribute value of an ODBC connection string. Values that could end the attribute
// early or start a new one (";", braces, "=", blanks at the ends) are wrapped in braces
// with "}" doubled, so a password can never add attributes of its own.
QString OdbcAttributeValue(const QString& value);

// Opens a SOCI session over unixODBC; throws soci::soci_error when the server refuses.
// Every connection of the program is opened here: the session's sql_mode is made
// non-strict (STRICT_*, NO_ZERO_*, ERROR_FOR_DIVISION_BY_ZERO dropped).
std::unique_ptr<soci::session> OpenOdbcSession(const QString& connectionString);

}  // namespace velmar
