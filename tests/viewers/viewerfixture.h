/*
 * Holds one connection to the test database and a temporary folder for the application log, shared
 * by a viewer test program. The constructor points the log into the folder and opens conn; Reset
 * leaves the tables empty; the insert helpers and the readers Value, Count and Log all go through
 * conn. The destructor clears the log file name before the folder and connection are destroyed.
 */
#pragma once

#include "base/applog.h"
#include "base/codepage.h"
#include "db/dataset.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"
#include "testdatabase.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace velmar::test {

// The loaded catalogue on the private server, emptied before every test, and the
// application log of the test.
class ViewerFixture {
public:
    ViewerFixture()
    {
        SetLogFileName(dir.filePath(QStringLiteral("velmar.log")));
        conn.Open(db.connectionString());
    }
    ~ViewerFixture() { SetLogFileName(QString()); }

    void Reset()
    {
        // A transaction left open is rolled back first and autocommit turned back on, so the
        // truncates and later inserts take effect at once.
        if (conn.InTransaction())
            conn.Rollback();
        conn.Execute(QStringLiteral("SET AUTOCOMMIT=1"));
        for (const char* table : {"price_raw", "pricelist", "datafile", "provider", "detail", "producers",
                                  "detail_univers", "detail_names_lng", "detail_cross", "detail_replace",
                                  "provider_articles", "detaillist", "currencies", "category_client"})
            conn.Execute(QStringLiteral("TRUNCATE TABLE ") + QLatin1String(table));
        // stocks lives in the shop database, named through its quoted identifier.
        conn.Execute(QStringLiteral("TRUNCATE TABLE ") + SqlIdentifier(db.shopDatabase()) + QStringLiteral(".stocks"));
    }

    int Insert(const QString& sql)
    {
        conn.Execute(sql);
        // No value gives an empty string, which toInt turns into 0.
        return conn.QueryValue(QStringLiteral("SELECT LAST_INSERT_ID()")).value_or(QString()).toInt();
    }
    // NULL reads as <null>, apart from an empty string.
    QString Value(const QString& sql) { return conn.QueryValue(sql).value_or(QStringLiteral("<null>")); }
    int Count(const QString& tableAndWhere)
    {
        return Value(QStringLiteral("SELECT COUNT(*) FROM ") + tableAndWhere).toInt();
    }
    // count rows of price list list: codes C1 ... C<count>, prices 1 ... count.
    void Prices(int list, int count)
    {
        // Rows come from the sequence table seq_1_to_<count>; a count of 0 or less runs no query.
        if (count > 0)
            conn.Execute(QStringLiteral("INSERT INTO price_raw (pricelist_id, code, prd_name, price_prov) "
                                        "SELECT %1, CONCAT('C', seq), 'P', seq FROM seq_1_to_%2")
                             .arg(list)
                             .arg(count));
    }
    int Producer(const QString& name)
    {
        return Insert(QStringLiteral("INSERT INTO producers (prd_name) VALUES (%1)").arg(SqlQuote(name)));
    }
    int Detail(int prd, const QString& code, int detaillist = 0)
    {
        // The code is also stored as the detail's name.
        return Insert(QStringLiteral("INSERT INTO detail (code, prd_id, detaillist_id, name) VALUES (%1, %2, %3, %1)")
                          .arg(SqlQuote(code))
                          .arg(prd)
                          .arg(detaillist));
    }
    QString Log() const
    {
        QFile file(dir.filePath(QStringLiteral("velmar.log")));
        // Read as CP1251; a log that cannot be opened gives an empty string.
        return file.open(QIODevice::ReadOnly) ? FromCp1251(file.readAll()) : QString();
    }

    QTemporaryDir dir;
    TestDatabase db;
    TDbConnection conn;
};

// The values of one column of the set, sorted: what a grid shows, whatever its order.
inline QStringList SortedColumn(const TDataSet& set, const QString& field)
{
    QStringList values;
    for (int row = 0; row < set.RowCount(); ++row)
        values << set.Value(row, field).toString();
    values.sort();
    return values;
}

}  // namespace velmar::test
