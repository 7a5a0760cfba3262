#pragma once

#include "db/odbcconnection.h"

#include <QString>

#include <memory>

namespace soci {
class session;
}

namespace velmar::test {

// A fresh pair of databases on the private server (the loader's and the shop's), laid out
// with the program's schema, for one test; both are dropped when the object goes.
// The server is the one scripts/test.sh starts; it announces itself through VELMAR_DB_*.
// Names carry the process id and a random part, so test processes running side by side
// never meet in one database.
class TestDatabase {
public:
    enum class Layout { WithSchema, Empty };

    explicit TestDatabase(Layout layout = Layout::WithSchema);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const QString& loaderDatabase() const { return loaderDb_; }
    const QString& shopDatabase() const { return shopDb_; }

    // The account on the loader database; connectionString() is what the program would use.
    const OdbcAccount& account() const { return account_; }
    QString connectionString() const { return account_.connectionString(); }

    // A session of the test's own on the loader database.
    soci::session& sql();

    // Runs every statement of a script of ours on the given database.
    void runScript(const QString& database, const QStringList& statements);

    // The server account the fixture connects with, without a database chosen.
    static OdbcAccount serverAccount();
    static bool databaseExists(const QString& name);

private:
    QString loaderDb_;
    QString shopDb_;
    OdbcAccount account_;
    std::unique_ptr<soci::session> admin_;
    std::unique_ptr<soci::session> sql_;
};

}  // namespace velmar::test
