/*
 * Tests TListRecord. It loads one row of a table by its id, together with the fields of an extra
 * query, and reads values by name regardless of case. Set collects changes, and Post writes them.
 * Before each test, init creates a fresh TestDatabase holding one producer and one pricelist row
 * whose id the tests use. cleanup closes the connection before the database goes away. Post
 * updates only the changed columns, or inserts a row begun with LoadNew and then reads its id
 * back.
 */
#include "columns/listrecord.h"
#include "db/dbconnection.h"
#include "testdatabase.h"

#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::TestDatabase;

class TestListRecord : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> db_;
    // Reopened for every test on that test's own database.
    TDbConnection conn_;
    qint64 id_ = 0;

    // The extra query adds the producer's name as PRD_NAME next to the table's columns.
    TListRecord Load()
    {
        TListRecord r;
        r.Load(conn_, u"pricelist"_s, u"pricelist_id"_s, id_,
               u"SELECT p.prd_name AS PRD_NAME FROM pricelist l LEFT JOIN producers p ON p.prd_id = l.prd_id"
               " WHERE l.pricelist_id = "_s + QString::number(id_));
        return r;
    }

private Q_SLOTS:
    void init()
    {
        db_ = std::make_unique<TestDatabase>();
        conn_.Open(db_->connectionString());
        conn_.Execute(u"INSERT INTO producers (prd_id, prd_name) VALUES (5, 'Bosch')"_s);
        conn_.Execute(u"INSERT INTO pricelist (name, prd_id, col_detail_code, UseOEM) VALUES ('Прайс', 5, 'F1', 2)"_s);
        // LAST_INSERT_ID on the same connection returns the auto id of the row just inserted.
        id_ = conn_.QueryValue(u"SELECT LAST_INSERT_ID()"_s)->toLongLong();
    }
    void cleanup()
    {
        // The connection is closed before db_ is reset, so it does not outlive its database.
        conn_.Close();
        db_.reset();
    }

    void readsColumnsAndQueryFields()
    {
        const TListRecord r = Load();
        QCOMPARE(r.Id(), id_);
        // Names match regardless of case: NAME, useoem and Col_Detail_Code all match.
        QCOMPARE(r.Text(u"NAME"_s), u"Прайс"_s);
        QCOMPARE(r.Int(u"useoem"_s), 2);
        // This field comes from the extra query, not from the table.
        QCOMPARE(r.Text(u"prd_name"_s), u"Bosch"_s);
        QVERIFY(r.Has(u"Col_Detail_Code"_s));
        // An existing NULL column reads as an empty text and as 0 from Int.
        QVERIFY(r.IsNull(u"col_producer"_s));
        QCOMPARE(r.Text(u"col_producer"_s), QString());
        QCOMPARE(r.Int(u"provider_id"_s), 0);
        QVERIFY(!r.Has(u"col_missing"_s));
        // An unknown name throws TDbError rather than reading as empty.
        QVERIFY_THROWS_EXCEPTION(TDbError, r.Text(u"col_missing"_s));
        QVERIFY_THROWS_EXCEPTION(TDbError, r.IsNull(u"col_missing"_s));
    }

    void missingRowIsAnError()
    {
        TListRecord r;
        // id_ + 1 has no row.
        QVERIFY_THROWS_EXCEPTION(TDbError, r.Load(conn_, u"pricelist"_s, u"pricelist_id"_s, id_ + 1));
    }

    void setOnlyExistingTableColumns()
    {
        TListRecord r = Load();
        QVERIFY_THROWS_EXCEPTION(TDbError, r.Set(u"col_missing"_s, u"x"_s));
        // PRD_NAME comes only from the query, so Set refuses it just as it refuses an unknown
        // name.
        QVERIFY_THROWS_EXCEPTION(TDbError, r.Set(u"PRD_NAME"_s, u"x"_s));
        QVERIFY(!r.IsModified());
    }

    // Only the changed columns are written, values arrive as given, a null text is NULL.
    void postWritesChangedColumns()
    {
        TListRecord r = Load();
        // A quote, a backslash and a semicolon must come back unchanged after the round trip.
        const QString hostile = u"O'Brien\\: '); DROP TABLE pricelist; --"_s;
        r.Set(u"col_comment"_s, hostile);
        r.Set(u"FOR_PRODUCER"_s, qint64(1));
        // A null QString is written as NULL.
        r.Set(u"col_detail_code"_s, QString());
        QVERIFY(r.IsModified());
        // Changed by someone else meanwhile: not among the record's changes, so kept.
        conn_.Execute(u"UPDATE pricelist SET name = 'другое' WHERE pricelist_id = "_s + QString::number(id_));
        r.Post(conn_);
        QVERIFY(!r.IsModified());

        const TListRecord back = Load();
        QCOMPARE(back.Text(u"col_comment"_s), hostile);
        QCOMPARE(back.Int(u"for_producer"_s), 1);
        QVERIFY(back.IsNull(u"col_detail_code"_s));
        QCOMPARE(back.Text(u"name"_s), u"другое"_s);
        // The record keeps its own values after Post.
        QCOMPARE(r.Text(u"col_comment"_s), hostile);
    }

    void postWithoutChangesRunsNothing()
    {
        TListRecord r = Load();
        // With the table gone, Post passes only if it runs no statement.
        conn_.Execute(u"DROP TABLE pricelist"_s);
        r.Post(conn_);  // an UPDATE would fail now
        r.Set(u"name"_s, u"x"_s);
        QVERIFY_THROWS_EXCEPTION(TDbError, r.Post(conn_));
        // A failed Post leaves the changes pending.
        QVERIFY(r.IsModified());
    }

    // A new row is inserted with what was set and the server's defaults, its id read back;
    // later changes update that row.
    void newRowIsInsertedOnPost()
    {
        TListRecord r;
        // No row has id 0, so the query fields of a new record start out NULL.
        r.LoadNew(conn_, u"pricelist"_s, u"pricelist_id"_s,
                  u"SELECT p.prd_name AS PRD_NAME FROM pricelist l LEFT JOIN producers p ON p.prd_id = l.prd_id"
                  " WHERE l.pricelist_id = 0"_s);
        QVERIFY(r.IsNew());
        QVERIFY(r.IsNull(u"PRD_NAME"_s));
        QVERIFY(r.IsNull(u"col_detail_code"_s));
        r.Set(u"datafile_id"_s, qint64(7));
        r.Set(u"prd_id"_s, qint64(1));
        r.Set(u"for_producer"_s, qint64(0));
        r.Set(u"name"_s, u"Новый 'прайс'"_s);
        r.Post(conn_);
        QVERIFY(!r.IsNew());
        // The inserted row gets a later auto id than the fixture's row.
        QVERIFY(r.Id() > id_);
        QCOMPARE(r.Int(u"pricelist_id"_s), r.Id());
        const QString id = QString::number(r.Id());
        // is_enabled 1 and load_mode 0 were never set, so they are the server's defaults.
        QCOMPARE(conn_.QueryValue(u"SELECT CONCAT_WS('|', datafile_id, prd_id, for_producer, name, is_enabled, "
                                  "load_mode) FROM pricelist WHERE pricelist_id = "_s + id),
                 u"7|1|0|Новый 'прайс'|1|0"_s);
        r.Set(u"tablename"_s, u"Лист1$"_s);
        r.Post(conn_);
        // The second Post updates the inserted row, so the count stays at two.
        QCOMPARE(conn_.QueryValue(u"SELECT COUNT(*) FROM pricelist"_s), u"2"_s);
        QCOMPARE(conn_.QueryValue(u"SELECT tablename FROM pricelist WHERE pricelist_id = "_s + id), u"Лист1$"_s);
    }
};

QTEST_GUILESS_MAIN(TestListRecord)
#include "tst_listrecord.moc"
