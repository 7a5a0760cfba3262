/*
 * Test fixture for deliveries: it opens a connection to the test database and sends the
 * application log to a file in its own temporary directory. Reset returns the loader and shop
 * databases to empty tables with no triggers. Tests then set up and read data with Insert, Value,
 * Count and Rows, use Refuse to make the server reject writes, and use Log to read what the code
 * under test logged. dir is declared first, so it exists before the constructor body names the log
 * file inside it. The destructor sets an empty log file name before the directory is removed.
 */
#pragma once

#include "base/applog.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"
#include "testdatabase.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace velmar::test {

// Providers, files, lists and attachments on the private server, emptied before every test
// (triggers a test injected go too), with the application log of the test.
class DeliveryFixture {
public:
    DeliveryFixture()
    {
        SetLogFileName(dir.filePath(QStringLiteral("velmar.log")));
        conn.Open(db.connectionString());
    }
    ~DeliveryFixture() { SetLogFileName(QString()); }

    QString Shop() const { return SqlIdentifier(db.shopDatabase()); }

    void Reset()
    {
        // An open transaction a test left behind is rolled back here, not carried into the
        // statements below. Autocommit is switched back on, because a test may have turned it off.
        if (conn.InTransaction())
            conn.Rollback();
        conn.Execute(QStringLiteral("SET AUTOCOMMIT=1"));
        for (const QString& database : {db.loaderDatabase(), db.shopDatabase()}) {
            TDbQuery triggers = conn.Query(
                QStringLiteral("SELECT trigger_name FROM information_schema.triggers WHERE trigger_schema = ") +
                SqlQuote(database));
            // All trigger names are read before any is dropped, so no result set stays open while
            // DROP statements run on the same connection.
            QStringList names;
            while (triggers.Next())
                names << triggers.Text(0);
            for (const QString& name : names)
                conn.Execute(QStringLiteral("DROP TRIGGER ") + SqlIdentifier(database) + QLatin1Char('.') +
                             SqlIdentifier(name));
        }
        // These names are unqualified, so they resolve in the connection's current database. The
        // three shop tables below are prefixed with Shop().
        for (const char* table :
             {"provider", "grp_provider", "providers_prices", "provprodgrp_rate", "tmptbl_prdgrp", "producers",
              "producer_names", "category_client", "datafile", "pricelist", "detaillist", "crosslist", "replacelist",
              "provider_article_lists", "detail", "detail_cross", "detail_replace", "provider_articles"})
            conn.Execute(QStringLiteral("TRUNCATE TABLE ") + QLatin1String(table));
        for (const char* table : {"customers", "stock_managers", "documents"})
            conn.Execute(QStringLiteral("TRUNCATE TABLE ") + Shop() + QLatin1Char('.') + QLatin1String(table));
    }

    // A trigger that refuses every row written into table (database.table) with the message.
    void Refuse(const QString& table, const QString& event, const QString& message = QStringLiteral("injected"))
    {
        // For "db.documents" and "INSERT" this builds CREATE TRIGGER db.refuse_insert_documents
        // BEFORE INSERT ON db.documents. A table named without a database gets a trigger name
        // without one. SQLSTATE '45000' makes every matching row fail with message, and Reset
        // drops the trigger again.
        conn.Execute(QStringLiteral("CREATE TRIGGER ") + table.section(QLatin1Char('.'), 0, -2) +
                     (table.contains(QLatin1Char('.')) ? QStringLiteral(".") : QString()) + QStringLiteral("refuse_") +
                     event.toLower() + QLatin1Char('_') + table.section(QLatin1Char('.'), -1) + QStringLiteral(" BEFORE ") + event + QStringLiteral(" ON ") + table +
                     QStringLiteral(" FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = ") + SqlQuote(message));
    }

    int Insert(const QString& sql)
    {
        conn.Execute(sql);
        // LAST_INSERT_ID belongs to the connection, so it gives the id from the statement just
        // run. With no value the empty string converts to 0.
        return conn.QueryValue(QStringLiteral("SELECT LAST_INSERT_ID()")).value_or(QString()).toInt();
    }
    // Returns "<null>" when QueryValue gives no value. Count would then read as 0.
    QString Value(const QString& sql) { return conn.QueryValue(sql).value_or(QStringLiteral("<null>")); }
    int Count(const QString& tableAndWhere) { return Value(QStringLiteral("SELECT COUNT(*) FROM ") + tableAndWhere).toInt(); }
    // The rows of a query, the columns joined by ",", the rows by "|".
    QString Rows(const QString& sql)
    {
        QStringList rows;
        TDbQuery query = conn.Query(sql);
        while (query.Next()) {
            QStringList values;
            for (int c = 0; c < query.ColumnCount(); ++c)
                values << (query.IsNull(c) ? QStringLiteral("<null>") : query.Text(c));
            rows << values.join(QLatin1Char(','));
        }
        return rows.join(QLatin1Char('|'));
    }
    QString Log() const
    {
        QFile file(dir.filePath(QStringLiteral("velmar.log")));
        // Returns an empty string when the log file cannot be opened, for example when nothing was
        // logged yet.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir;
    TestDatabase db;
    TDbConnection conn;
};

}  // namespace velmar::test
