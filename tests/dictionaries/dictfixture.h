/*
 * Gives the dictionary tests one database connection and one application log, pointed into a
 * temporary directory, and a known starting state before each test. Construct it once, then call
 * Reset before every test: it deletes the log file, rolls back any transaction left open, restores
 * autocommit and truncates the dictionary tables and the shop database's customers table. The
 * insert helpers return the new row's auto-increment id. Value, Count and Column read results back
 * as text that tests compare directly.
 */
#pragma once

#include "base/applog.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"
#include "testdatabase.h"

#include <QFile>
#include <QTemporaryDir>

namespace velmar::test {

// The dictionaries' tables on the private server, emptied before every test, and the
// application log of the test.
class DictFixture {
public:
    DictFixture()
    {
        SetLogFileName(LogPath());
        conn.Open(db.connectionString());
    }
    // Clears the log file name so later logging stops writing into the temporary directory, which
    // QTemporaryDir deletes along with itself.
    ~DictFixture() { SetLogFileName(QString()); }

    void Reset()
    {
        QFile::remove(LogPath());
        // Rolls back work an earlier test left open, so its rows cannot carry over into the next
        // test.
        if (conn.InTransaction())
            conn.Rollback();
        conn.Execute(QStringLiteral("SET AUTOCOMMIT=1"));
        for (const char* table : {"producers", "producer_names", "detail", "currencies", "markup", "group_goods",
                                  "delivery_conditions", "category_client", "grp_provider", "provider",
                                  "providers_prices"})
            conn.Execute(QStringLiteral("TRUNCATE TABLE ") + QLatin1String(table));
        // The customers table lives in the separate shop database, so its name is qualified with
        // that database's quoted identifier.
        conn.Execute(QStringLiteral("TRUNCATE TABLE ") + SqlIdentifier(db.shopDatabase()) + QStringLiteral(".customers"));
    }

    int Insert(const QString& sql)
    {
        conn.Execute(sql);
        // LAST_INSERT_ID is kept per connection in MySQL, so it returns the id the Execute above
        // just created. A missing value becomes an empty string, which toInt turns into 0.
        return conn.QueryValue(QStringLiteral("SELECT LAST_INSERT_ID()")).value_or(QString()).toInt();
    }
    int Producer(const QString& name, int unknown = 0)
    {
        const int id = Insert(QStringLiteral("INSERT INTO producers (prd_name, unknown, isnew) VALUES (%1, %2, 0)")
                                  .arg(SqlQuote(name))
                                  .arg(unknown));
        // Every producer also gets its own name as a synonym row, so lookups through
        // producer_names find it under that name.
        Synonym(id, name);
        return id;
    }
    void Synonym(int prd, const QString& name)
    {
        conn.Execute(QStringLiteral("INSERT INTO producer_names (prd_id, name) VALUES (%1, %2)").arg(prd).arg(SqlQuote(name)));
    }
    int Part(int prd, const QString& code)
    {
        return Insert(QStringLiteral("INSERT INTO detail (code, prd_id) VALUES (%1, %2)").arg(SqlQuote(code)).arg(prd));
    }
    // An absent value reads as "<null>". Count turns that text into 0 through toInt.
    QString Value(const QString& sql) { return conn.QueryValue(sql).value_or(QStringLiteral("<null>")); }
    int Count(const QString& tableAndWhere) { return Value(QStringLiteral("SELECT COUNT(*) FROM ") + tableAndWhere).toInt(); }
    // The rows of a one-column query, joined by "|".
    QString Column(const QString& sql)
    {
        QStringList values;
        TDbQuery query = conn.Query(sql);
        while (query.Next())
            values << (query.IsNull(0) ? QStringLiteral("<null>") : query.Text(0));
        return values.join(QLatin1Char('|'));
    }
    QString Log() const
    {
        QFile file(LogPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString LogPath() const { return dir.filePath(QStringLiteral("velmar.log")); }

    QTemporaryDir dir;
    TestDatabase db;
    TDbConnection conn;
};

}  // namespace velmar::test
