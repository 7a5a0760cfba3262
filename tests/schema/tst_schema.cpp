/*
 * Checks the SQL script splitter and the layout that TestDatabase builds: which tables land in
 * which of its two databases, which unique keys collapse repeated rows, and which column defaults
 * hold. Every database test makes its own TestDatabase and works through its soci session.
 * tablesOf and scalar are the read helpers. tablesOf lists a schema's tables from
 * information_schema, and scalar runs a query that yields one integer.
 */
#include "schema/schemascript.h"
#include "schema/tablecatalogue.h"
#include "testdatabase.h"

#include <QSet>
#include <QTest>

#include <soci/soci.h>

using velmar::test::TestDatabase;
namespace schema = velmar::schema;

namespace {

// Collects the table names that information_schema lists for the given schema. The schema name is
// bound as a parameter rather than pasted into the query text. A set is returned so that the
// callers' containment checks do not depend on row order. A schema with no tables gives an empty
// set.
QSet<QString> tablesOf(soci::session& s, const QString& database)
{
    const std::string schemaName = database.toStdString();
    soci::rowset<std::string> rows =
        (s.prepare << "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = :d",
         soci::use(schemaName));
    QSet<QString> names;
    for (const std::string& name : rows)
        names.insert(QString::fromStdString(name));
    return names;
}

int scalar(soci::session& s, const std::string& query)
{
    // The value starts at -1, which no COUNT(*) yields, so a result that was never written cannot
    // pass for a count of 0.
    int value = -1;
    s << query, soci::into(value);
    return value;
}

}  // namespace

class TestSchema : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Shows the splitter's rules. A line that begins with "--" is dropped whole, but a "--" later
    // in a line is kept. Leading blanks are cut, so "  x int" becomes "x int". Statements end at
    // ";", and the ";" is dropped. Blank lines make no statement, and the last statement needs no
    // ";".
    void splitScript()
    {
        const QString script = QStringLiteral(
            "-- heading\n"
            "CREATE TABLE a (\n  x int  -- not a comment line\n);\n"
            "\n"
            "CREATE TABLE b (y int);\n"
            "INSERT INTO b VALUES (1)");
        const QStringList statements = schema::SplitSqlScript(script);
        QCOMPARE(statements.size(), 3);
        QCOMPARE(statements[0], QStringLiteral("CREATE TABLE a (\nx int  -- not a comment line\n)"));
        QCOMPARE(statements[1], QStringLiteral("CREATE TABLE b (y int)"));
        QCOMPARE(statements[2], QStringLiteral("INSERT INTO b VALUES (1)"));
    }

    void bothDatabasesAreLaidOut()
    {
        TestDatabase db;
        const QSet<QString> loader = tablesOf(db.sql(), db.loaderDatabase());
        const QSet<QString> shop = tablesOf(db.sql(), db.shopDatabase());
        // The column count filters on DATABASE(), the session's current schema, so the count of 1
        // also needs the session to be using the loader database.
        for (const schema::ListTable& list : schema::listTables) {
            QVERIFY2(loader.contains(QString::fromLatin1(list.table)), list.table);
            const int columns = scalar(
                db.sql(), "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()"
                          " AND TABLE_NAME = '" + std::string(list.table) + "' AND COLUMN_NAME = '" +
                              list.idColumn + "'");
            QVERIFY2(columns == 1, list.idColumn);
        }
        for (const char* table :
             {schema::provider::table, schema::datafile::table, schema::price_raw::table,
              schema::tmptbl_prdgrp::table, schema::providers_prices::table,
              schema::provprodgrp_rate::table, schema::detail::table, schema::detail_names_lng::table,
              schema::detail_cross::table, schema::detail_replace::table,
              schema::provider_articles::table, schema::producers::table,
              schema::producer_names::table, schema::currencies::table,
              schema::upload_sessions::table})
            QVERIFY2(loader.contains(QString::fromLatin1(table)), table);
        for (const char* table :
             {schema::shop::customers::table, schema::shop::stocks::table,
              schema::shop::_languages::table, schema::shop::cfg_velmar_users::table})
            QVERIFY2(shop.contains(QString::fromLatin1(table)), table);
        QVERIFY(!loader.contains(QStringLiteral("customers")));
    }

    void priceRowWithSameCodeAndProducerIsReplaced()
    {
        TestDatabase db;
        soci::session& s = db.sql();
        // Four REPLACEs leave three rows. The two (7, OC90, MAHLE) rows collapse into one holding
        // 12.25. KNECHT differs only in prd_name, and pricelist 8 differs only in pricelist_id, so
        // each of those keeps a row of its own.
        s << "REPLACE INTO price_raw(pricelist_id, code, prd_name, price_prov) VALUES(7, 'OC90', 'MAHLE', 10.50)";
        s << "REPLACE INTO price_raw(pricelist_id, code, prd_name, price_prov) VALUES(7, 'OC90', 'MAHLE', 12.25)";
        s << "REPLACE INTO price_raw(pricelist_id, code, prd_name, price_prov) VALUES(7, 'OC90', 'KNECHT', 9)";
        s << "REPLACE INTO price_raw(pricelist_id, code, prd_name, price_prov) VALUES(8, 'OC90', 'MAHLE', 11)";
        QCOMPARE(scalar(s, "SELECT COUNT(*) FROM price_raw"), 3);
        double price = 0;
        s << "SELECT price_prov FROM price_raw WHERE pricelist_id = 7 AND prd_name = 'MAHLE'",
            soci::into(price);
        QCOMPARE(price, 12.25);
    }

    // In each row, the same statement run twice should leave one row, because the table has a
    // unique key over the columns given. provider_articles uses INSERT IGNORE, so its second
    // insert is skipped rather than replacing the first.
    void uniqueTriplesAndPairsDoNotDuplicate_data()
    {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("table");
        QTest::newRow("tmptbl_prdgrp") << QStringLiteral(
            "REPLACE INTO tmptbl_prdgrp(brand, prodgrp, pricelist_id) VALUES('BOSCH', 'A1', 3)")
                                       << QStringLiteral("tmptbl_prdgrp");
        QTest::newRow("provprodgrp_rate") << QStringLiteral(
            "REPLACE INTO provprodgrp_rate(providers_prices_id, prodgrp, prd_id, percent) VALUES(2, 'A1', 5, 10)")
                                          << QStringLiteral("provprodgrp_rate");
        QTest::newRow("detail_names_lng") << QStringLiteral(
            "REPLACE INTO detail_names_lng(detail_id, lng, detail_name) VALUES(4, 'en', 'Filter')")
                                          << QStringLiteral("detail_names_lng");
        QTest::newRow("detail_cross") << QStringLiteral(
            "REPLACE INTO detail_cross(crosslist_id, detail_id1, detail_id2) VALUES(1, 10, 20)")
                                      << QStringLiteral("detail_cross");
        QTest::newRow("detail_replace") << QStringLiteral(
            "REPLACE INTO detail_replace(replacelist_id, detail_id1, detail_id2) VALUES(1, 10, 20)")
                                        << QStringLiteral("detail_replace");
        QTest::newRow("provider_articles") << QStringLiteral(
            "INSERT IGNORE INTO provider_articles(pra_prl_id, pra_detail_id, pra_provider_id, pra_article)"
            " VALUES(1, 10, 3, 'ART-1')")
                                           << QStringLiteral("provider_articles");
    }
    void uniqueTriplesAndPairsDoNotDuplicate()
    {
        QFETCH(QString, insert);
        QFETCH(QString, table);
        TestDatabase db;
        soci::session& s = db.sql();
        s << insert.toStdString();
        s << insert.toStdString();
        // The table name is taken from the test data and concatenated into the query.
        QCOMPARE(scalar(s, "SELECT COUNT(*) FROM " + table.toStdString()), 1);
    }

    void crossPairTakesTheNewListOnReplace()
    {
        TestDatabase db;
        soci::session& s = db.sql();
        // The first two statements share the ordered pair (10, 20), so the second replaces the
        // first and the row now carries list 2. That proves crosslist_id is not part of the key.
        // The reversed pair (20, 10) adds a second row, so the order of the two ids counts.
        s << "REPLACE INTO detail_cross(crosslist_id, detail_id1, detail_id2) VALUES(1, 10, 20)";
        s << "REPLACE INTO detail_cross(crosslist_id, detail_id1, detail_id2) VALUES(2, 10, 20)";
        s << "REPLACE INTO detail_cross(crosslist_id, detail_id1, detail_id2) VALUES(2, 20, 10)";
        QCOMPARE(scalar(s, "SELECT COUNT(*) FROM detail_cross"), 2);
        QCOMPARE(scalar(s, "SELECT crosslist_id FROM detail_cross WHERE detail_id1 = 10"), 2);
    }

    void defaultsTheLoadersRelyOn()
    {
        TestDatabase db;
        soci::session& s = db.sql();
        s << "INSERT INTO detail_replace(replacelist_id, detail_id1, detail_id2) VALUES(1, 10, 20)";
        // A column left out of the insert must default to 0.
        QCOMPARE(scalar(s, "SELECT graph_num FROM detail_replace"), 0);

        // The row the session adds to a database that lacks producer 1.
        s << "INSERT INTO producers(prd_id, prd_name, unknown, isnew) VALUES(1, 'Неизветный произв.',1, 0)";
        std::string name;
        // Reads the name back through QString::fromStdString, which decodes UTF-8, so the
        // non-Latin text must come back byte for byte.
        s << "SELECT prd_name FROM producers WHERE prd_id = 1", soci::into(name);
        QCOMPARE(QString::fromStdString(name), QStringLiteral("Неизветный произв."));

        // Only prd_name is given. The defaults must mark the row as new (isnew 1) and not unknown
        // (unknown 0), and prd_id is left to the table.
        s << "INSERT INTO producers(prd_name) VALUES('FEBI')";
        int isnew = -1, unknown = -1;
        s << "SELECT isnew, unknown FROM producers WHERE prd_name = 'FEBI'", soci::into(isnew),
            soci::into(unknown);
        QCOMPARE(isnew, 1);
        QCOMPARE(unknown, 0);

    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
