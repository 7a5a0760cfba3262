/*
 * Test fixture for producer merges: it opens the test database and sends the application log to a
 * file in its private temporary directory. Tests build producers, synonyms, parts, crosses,
 * replacements, discount rates and list records with the helpers, then read results back with
 * Value, Count, Exists and Column. Reset empties the tables, removes the log and the protecting
 * trigger, and inserts producer 1 flagged unknown. Ids the helpers get come after producer 1. Log
 * decodes the file as Windows-1251.
 */
#pragma once

#include "base/applog.h"
#include "base/codepage.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"
#include "testdatabase.h"

#include <QFile>
#include <QTemporaryDir>

namespace velmar::test {

// A catalogue for producer merges on the private server: producers, their parts,
// crosses, replacements, synonyms, discount rates and list records, plus the
// application log of the test. Every test starts from empty tables.
class MergeFixture {
public:
    MergeFixture()
    {
        SetLogFileName(LogPath());
        conn.Open(db.connectionString());
    }
    ~MergeFixture() { SetLogFileName(QString()); }

    void Reset()
    {
        // Removing the log makes Log() show only what the current test wrote.
        QFile::remove(LogPath());
        conn.Execute(QStringLiteral("SET AUTOCOMMIT=1"));
        for (const char* table : {"producers", "producer_names", "detail", "detail_cross", "detail_replace",
                                  "provprodgrp_rate", "pricelist", "detaillist", "crosslist", "replacelist",
                                  "provider_article_lists"})
            conn.Execute(QStringLiteral("TRUNCATE TABLE ") + QLatin1String(table));
        // IF EXISTS, because only tests that called RefuseDeleting created the trigger.
        conn.Execute(QStringLiteral("DROP TRIGGER IF EXISTS refuse_producer_delete"));
        // Inserts producer 1 with an explicit id and unknown = 1, so it is always present and is
        // not new.
        conn.Execute(QStringLiteral(
            "INSERT INTO producers(prd_id, prd_name, unknown, isnew) VALUES(1, 'Неизветный произв.',1, 0)"));
    }

    // A producer with its name as its synonym, as the dictionary leaves it.
    int Producer(const QString& name, int isnew = 0)
    {
        // The arg calls fill in order: %1 gets the quoted name, %2 gets isnew.
        const int id = Insert(QStringLiteral("INSERT INTO producers (prd_name, isnew) VALUES (%1, %2)")
                                  .arg(SqlQuote(name))
                                  .arg(isnew));
        Synonym(id, name);
        return id;
    }
    void Synonym(int prd, const QString& name)
    {
        conn.Execute(QStringLiteral("INSERT INTO producer_names (prd_id, name) VALUES (%1, %2)")
                         .arg(prd)
                         .arg(SqlQuote(name)));
    }
    int Part(int prd, const QString& code)
    {
        return Insert(QStringLiteral("INSERT INTO detail (code, prd_id) VALUES (%1, %2)").arg(SqlQuote(code)).arg(prd));
    }
    int Cross(int d1, int d2, int crosslist)
    {
        // The placeholders follow the column order: %1 is the list and %2, %3 are the parts. So
        // crosslist is passed first, although it is the last parameter.
        return Insert(QStringLiteral("INSERT INTO detail_cross (crosslist_id, detail_id1, detail_id2) VALUES (%1, %2, %3)")
                          .arg(crosslist)
                          .arg(d1)
                          .arg(d2));
    }
    int Replacement(int d1, int d2)
    {
        // Every replacement goes into replace list 1.
        return Insert(QStringLiteral("INSERT INTO detail_replace (replacelist_id, detail_id1, detail_id2) VALUES (1, %1, %2)")
                          .arg(d1)
                          .arg(d2));
    }
    int Rate(int prd, int attachment, const QString& group, const QString& percent)
    {
        // percent goes in as raw text, so it must be a valid SQL number such as "12.5". Only group
        // is quoted.
        return Insert(QStringLiteral("INSERT INTO provprodgrp_rate (percent, providers_prices_id, prodgrp, prd_id) "
                                     "VALUES (%1, %2, %3, %4)")
                          .arg(percent)
                          .arg(attachment)
                          .arg(SqlQuote(group))
                          .arg(prd));
    }
    // One record of each list kind with prd as its constant producer.
    void Lists(int prd)
    {
        // Only prd_id is given, and the other columns take their defaults.
        for (const char* table : {"pricelist", "detaillist", "crosslist", "replacelist", "provider_article_lists"})
            conn.Execute(QStringLiteral("INSERT INTO %1 (prd_id) VALUES (%2)").arg(QLatin1String(table)).arg(prd));
    }
    // The server refuses to delete the producer id.
    void RefuseDeleting(int id)
    {
        // The trigger name is fixed, so one producer can be protected at a time. SQLSTATE '45000'
        // aborts the DELETE with a message naming the id.
        conn.Execute(QStringLiteral("CREATE TRIGGER refuse_producer_delete BEFORE DELETE ON producers FOR EACH ROW "
                                    "BEGIN IF OLD.prd_id = %1 THEN SIGNAL SQLSTATE '45000' "
                                    "SET MESSAGE_TEXT = 'producer %1 is protected'; END IF; END")
                         .arg(id));
    }

    QString Value(const QString& sql) { return conn.QueryValue(sql).value_or(QStringLiteral("<null>")); }
    int Count(const QString& tableAndWhere) { return Value(QStringLiteral("SELECT COUNT(*) FROM ") + tableAndWhere).toInt(); }
    // True only when exactly one producer row has that id.
    bool Exists(int prd) { return Count(QStringLiteral("producers WHERE prd_id = %1").arg(prd)) == 1; }
    // One column of a query, row by row, joined by ",".
    QString Column(const QString& sql)
    {
        QStringList values;
        TDbQuery q = conn.Query(sql);
        while (q.Next())
            values << (q.IsNull(0) ? QStringLiteral("NULL") : q.Text(0));
        return values.join(QLatin1Char(','));
    }
    // Whether the merge's connection still sees any of its work tables (temporary ones
    // are listed nowhere, so each is probed).
    bool WorkTablesLeft()
    {
        // Temporary tables are visible only to the session that made them, so each one is probed
        // on conn. A SELECT with LIMIT 0 that does not throw means the table exists, and the first
        // table found ends the search.
        for (const char* table : {"_delete_detail", "_dc_replace", "_dr_replace"}) {
            try {
                conn.Execute(QStringLiteral("SELECT 1 FROM %1 LIMIT 0").arg(QLatin1String(table)));
                return true;
            } catch (const TDbError&) {
            }
        }
        return false;
    }

    QString LogPath() const { return logDir_.filePath(QStringLiteral("velmar.log")); }
    QString Log() const
    {
        QFile f(LogPath());
        // Returns an empty string when the log cannot be opened.
        return f.open(QIODevice::ReadOnly) ? FromCp1251(f.readAll()) : QString();
    }

    TestDatabase db;
    TDbConnection conn;

private:
    int Insert(const QString& sql)
    {
        conn.Execute(sql);
        // LAST_INSERT_ID belongs to this connection, so it gives the id just made, or 0 when there
        // is no value.
        return conn.QueryValue(QStringLiteral("SELECT LAST_INSERT_ID()")).value_or(QString()).toInt();
    }

    QTemporaryDir logDir_;
};

}  // namespace velmar::test
