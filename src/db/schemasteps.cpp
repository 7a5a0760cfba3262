#include "db/schemasteps.h"

#include "base/applog.h"
#include "base/error.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"

namespace velmar {

namespace {

bool TableExists(TDbConnection& connection, const char* table)
{
    return connection
               .QueryValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                                          "DATABASE() AND table_name = ") +
                           SqlQuote(QString::fromLatin1(table)))
               .value_or(QStringLiteral("0")) != QLatin1String("0");
}

// The tables a load keeps its file's header in. Asked first: an existing table is left
// alone without a DDL statement.
void AddHeaderTables(TDbConnection& connection)
{
    if (!TableExists(connection, "list_header_signature"))
        connection.Execute(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS list_header_signature (list_table VARCHAR(32) NOT NULL, list_id INT NOT NULL, "
            "field VARCHAR(64) NOT NULL, file_column VARCHAR(255) NOT NULL, header_text VARCHAR(255) NOT NULL, "
            "header_row INT NOT NULL, PRIMARY KEY (list_table, list_id, field)) ENGINE=InnoDB DEFAULT CHARSET=cp1251"));
    if (!TableExists(connection, "list_header_unchecked"))
        connection.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS list_header_unchecked (list_table VARCHAR(32) NOT "
                                          "NULL, list_id INT NOT NULL, PRIMARY KEY (list_table, list_id)) ENGINE=InnoDB "
                                          "DEFAULT CHARSET=cp1251"));
}

// A price list's own limits of the load guard.
void AddGuardTable(TDbConnection& connection)
{
    if (!TableExists(connection, "list_guard"))
        connection.Execute(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS list_guard (list_table VARCHAR(32) NOT NULL, list_id INT NOT NULL, "
            "removed_percent INT NULL DEFAULT NULL, changed_percent INT NULL DEFAULT NULL, ratio_factor INT NULL "
            "DEFAULT NULL, PRIMARY KEY (list_table, list_id)) ENGINE=InnoDB DEFAULT CHARSET=cp1251"));
}

}  // namespace

void BringSchemaUpToDate(TDbConnection& connection)
{
    // An account without the right to create tables still works: its loads go on without
    // comparing headers or a list's own guard limits, and log why.
    try {
        AddHeaderTables(connection);
        AddGuardTable(connection);
    } catch (const TError& e) {
        WriteAppLog(QStringLiteral("Не удалось обновить структуру базы данных"), e.Message());
    }
}

}  // namespace velmar
