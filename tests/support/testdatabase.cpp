/*
 * Creates a pair of uniquely named databases on the test server for each fixture and removes them
 * again, reading the server account from VELMAR_* environment variables. The constructor opens an
 * admin session, creates the loader database as cp1251 and the shop database as utf8mb4, and fills
 * both from the schema scripts unless Layout::Empty is given. It then points the account at the
 * loader database. The destructor closes the test's own session and drops both databases.
 */
#include "testdatabase.h"

#include "schema/schemascript.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <soci/soci.h>

#include <stdexcept>

namespace velmar::test {

namespace {

// A variable that is missing or empty throws, with a hint on how to start the server.
QString requiredEnv(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        throw std::runtime_error(std::string(name) +
                                 " is not set: run the tests through scripts/test.sh, or source "
                                 "scripts/db.sh and call velmar_db_start first");
    return value;
}

// A stem looks like vt_4321_0_00a3f2: the process id, a per-process counter so that two fixtures
// in one process differ, and 24 random bits written as six hex digits.
QString uniqueStem()
{
    static QAtomicInt counter;
    return QStringLiteral("vt_%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1))
        .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
}

void exec(soci::session& s, const QString& statement)
{
    s << statement.toStdString();
}

}  // namespace

OdbcAccount TestDatabase::serverAccount()
{
    OdbcAccount a;
    a.driver = requiredEnv("VELMAR_ODBC_DRIVER");
    a.host = requiredEnv("VELMAR_DB_HOST");
    a.port = requiredEnv("VELMAR_DB_PORT").toInt();
    a.user = requiredEnv("VELMAR_DB_USER");
    a.password = requiredEnv("VELMAR_DB_PASSWORD");
    return a;
}

bool TestDatabase::databaseExists(const QString& name)
{
    // Uses a fresh session with no database chosen, for this one query only.
    auto s = OpenOdbcSession(serverAccount().connectionString());
    int count = 0;
    const std::string schemaName = name.toStdString();
    *s << "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = :n",
        soci::use(schemaName), soci::into(count);
    return count > 0;
}

TestDatabase::TestDatabase(Layout layout)
{
    account_ = serverAccount();
    admin_ = OpenOdbcSession(account_.connectionString());

    const QString stem = uniqueStem();
    loaderDb_ = stem + QStringLiteral("_loader");
    shopDb_ = stem + QStringLiteral("_shop");
    // The shop keeps its legacy Windows-1251 data; its own site tables are Unicode.
    exec(*admin_, QStringLiteral("CREATE DATABASE `%1` CHARACTER SET cp1251").arg(loaderDb_));
    exec(*admin_, QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(shopDb_));
    // With Layout::Empty both databases are left without tables.
    if (layout == Layout::WithSchema) {
        runScript(loaderDb_, schema::SchemaStatements(schema::SchemaDatabase::Loader));
        runScript(shopDb_, schema::SchemaStatements(schema::SchemaDatabase::Shop));
    }
    // From here on, connectionString() and sql() reach the loader database, while admin_ stays on
    // the bare server account.
    account_.database = loaderDb_;
}

TestDatabase::~TestDatabase()
{
    // The test's own session is closed first, so that none of its connections is open on the
    // databases when they are dropped.
    sql_.reset();
    // Drop failures are only logged, because a destructor must not throw.
    try {
        exec(*admin_, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(loaderDb_));
        exec(*admin_, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(shopDb_));
    } catch (const std::exception& e) {
        qWarning("could not drop the test databases: %s", e.what());
    }
}

soci::session& TestDatabase::sql()
{
    // The session is opened on first use and kept until the destructor.
    if (!sql_)
        sql_ = OpenOdbcSession(connectionString());
    return *sql_;
}

void TestDatabase::runScript(const QString& database, const QStringList& statements)
{
    // USE switches the shared admin session, so unqualified statements land in the given database.
    // The session stays there after the script ends.
    exec(*admin_, QStringLiteral("USE `%1`").arg(database));
    for (const QString& statement : statements)
        exec(*admin_, statement);
}

}  // namespace velmar::test
