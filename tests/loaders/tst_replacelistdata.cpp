/*
 * Checks the replacement-list loader against a live test database. Most tests insert replacelist
 * record 5 with column settings and load it through the Replacement list kind. They then upload
 * in-memory rows into the session's upload table, merge and commit, and read back the detail and
 * detail_replace tables. The other tests build the list object by hand and compare what it
 * generates: reader statements, the service operations with their SQL, work-table keys and the
 * swapped-column check. One connection serves every test; init truncates the tables and reseeds
 * producers, and cleanup resets the update mode and autocommit.
 */
#include "base/applog.h"
#include "base/config.h"
#include "columns/listrecord.h"
#include "db/dbconnection.h"
#include "db/dbsession.h"
#include "loaders/listkinds.h"
#include "loaders/replacelistdata.h"
#include "loaderfixture.h"
#include "memorycursor.h"
#include "sources/sourcereader.h"
#include "testdatabase.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::MemoryCursor;
using velmar::test::TestDatabase;
using namespace velmar::test;

namespace {

// Header row of the in-memory file; AddList maps CODE to the replaced code, BRAND to the producer
// and NEW to the new code, so each row lists its values in that order.
const QStringList kFileColumns{u"CODE"_s, u"BRAND"_s, u"NEW"_s};


}  // namespace

class TestReplacelistData : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Created in initTestCase and destroyed last in cleanupTestCase, after conn_ is closed.
    std::unique_ptr<TestDatabase> db_;
    TDbConnection conn_;
    // Pre-incremented before each load so every load gets a new SessionId, and with it a new
    // upload table name: SessionId 9 gives upload_session_9 in statements.
    int session_ = 0;

    // An empty result comes back as the text "<null>" rather than an empty optional, so a missing
    // row still yields a comparable string.
    QString Value(const QString& sql) { return conn_.QueryValue(sql).value_or(u"<null>"_s); }
    QStringList Rows(const QString& sql) { return QueryRows(conn_, sql); }

    QStringList Parts()
    {
        // One string per part, "code|producer|list", with '-' for a NULL detaillist_id; the LEFT
        // JOIN keeps parts whose producer row is missing.
        return Rows(u"SELECT d.code, p.prd_name, IFNULL(d.detaillist_id, '-') FROM detail d"
                    " LEFT JOIN producers p ON p.prd_id = d.prd_id ORDER BY d.code, p.prd_name"_s);
    }

    QStringList Replacements()
    {
        // One string per pair: replaced code and producer, new code and producer, owning list and
        // chain number, sorted by replaced code, then new code.
        return Rows(u"SELECT d1.code, p1.prd_name, d2.code, p2.prd_name, r.replacelist_id, r.graph_num FROM"
                    " detail_replace r JOIN detail d1 ON d1.detail_id = r.detail_id1 JOIN producers p1 ON"
                    " p1.prd_id = d1.prd_id JOIN detail d2 ON d2.detail_id = r.detail_id2 JOIN producers p2 ON"
                    " p2.prd_id = d2.prd_id ORDER BY 1, 3"_s);
    }

    void AddList(const QString& settings)
    {
        // Always creates list 5 reading sheet Лист1$; settings is appended after a comma, so it
        // must be a non-empty list of column assignments.
        conn_.Execute(u"INSERT INTO replacelist SET replacelist_id = 5, name = 'Замены', tablename = 'Лист1$', "_s +
                      settings);
    }

    void Load(const QList<QStringList>& rows)
    {
        TListRecord record;
        // The kind's extra select brings the column settings into the record, so LoadSettings sees
        // what AddList stored; the QCOMPARE below fails if record 5 was not found.
        record.Load(conn_, u"replacelist"_s, u"replacelist_id"_s, 5,
                    FindListKind(TListKindId::Replacement)->extraSelect(DbSession(), 5));
        TReplacelistData list(&record, nullptr);
        list.LoadSettings();
        QCOMPARE(list.ListId, 5);
        // Set before CreateTempTable, because the upload table's name is built from SessionId.
        list.SessionId = ++session_;
        list.CreateTempTable(conn_);
        UploadRows(conn_, list, kFileColumns, rows);
        MergeAndCommit(conn_, list);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Logging goes into the temporary directory, which is removed with the test object.
        SetLogFileName(dir_.filePath(u"velmar.log"_s));
        db_ = std::make_unique<TestDatabase>();
        conn_.Open(db_->connectionString());
        // Loads read the shop database name from the session, so it is set before any test runs.
        DbSession().IM_Base = db_->shopDatabase();
    }
    void cleanupTestCase()
    {
        DbSession().IM_Base.clear();
        SetLogFileName(QString());
        conn_.Close();
        db_.reset();
    }
    void init()
    {
        // Every test starts from empty tables, so counts and row lists depend only on what that
        // test inserts.
        for (const char* table : {"detail", "producers", "producer_names", "detail_replace", "replacelist"})
            conn_.Execute(u"TRUNCATE TABLE "_s + QLatin1String(table));
        // MAHLE is producer 1 and BOSCH is producer 2 (OEM flag 1).
        conn_.Execute(u"INSERT INTO producers (prd_id, prd_name, prd_oem, isnew) VALUES (1, 'MAHLE', 0, 0), (2, 'BOSCH', 1, 0)"_s);
        // KNECHT is a second name of producer 1, so a row naming KNECHT resolves to MAHLE:
        // A-1|KNECHT ends up as A1|MAHLE.
        conn_.Execute(u"INSERT INTO producer_names (prd_id, name) VALUES (1, 'MAHLE'), (2, 'BOSCH'), (1, 'KNECHT')"_s);
    }
    void cleanup()
    {
        // pairsOfTheRowsProducer changes the update mode, so it is reset for the next test along
        // with autocommit.
        Config().DetaliUpdateMode = 0;
        conn_.Execute(u"SET AUTOCOMMIT=1"_s);
    }

    // Both parts are made to exist under the row's producer, whatever the update mode; the
    // pair carries the list and the number 0 until the chains are numbered again. A row
    // without a new code is dropped whole; a code with a hyphen is the same part without it.
    void pairsOfTheRowsProducer_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("all") << 0;
        QTest::newRow("only known") << 1;
    }
    void pairsOfTheRowsProducer()
    {
        QFETCH(int, mode);
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_code1 = 'NEW'"_s);
        // C1 already exists under BOSCH in list 77; the expected 77 shows that a load keeps the
        // list of an existing part, while the parts it adds get none.
        conn_.Execute(u"INSERT INTO detail (detail_id, detaillist_id, code, prd_id) VALUES (101, 77, 'C1', 2)"_s);
        Config().DetaliUpdateMode = mode;
        // Traced: C1→C2 under BOSCH gives one pair and adds C2; NOPE has an empty new code and
        // adds nothing; A-1→B-1 under KNECHT becomes A1→B1 under MAHLE; A1→B1 under MAHLE repeats
        // that pair. Result: four parts and two pairs in both modes.
        Load({{u"C1"_s, u"BOSCH"_s, u"C2"_s},
              {u"NOPE"_s, u"BOSCH"_s, u""_s},
              {u"A-1"_s, u"KNECHT"_s, u"B-1"_s},
              {u"A1"_s, u"MAHLE"_s, u"B1"_s}});
        QCOMPARE(Parts(), (QStringList{u"A1|MAHLE|-"_s, u"B1|MAHLE|-"_s, u"C1|BOSCH|77"_s, u"C2|BOSCH|-"_s}));
        QCOMPARE(Replacements(), (QStringList{u"A1|MAHLE|B1|MAHLE|5|0"_s, u"C1|BOSCH|C2|BOSCH|5|0"_s}));
    }

    // A second load leaves one row per pair: a pair of another list, already numbered, is
    // taken over and numbered again.
    void loadingTwiceRetagsPairs()
    {
        // The producer is the constant 2 (BOSCH) and there is no producer column, so the MAHLE in
        // the first row is ignored and the C3 row, whose producer is null, still lands under
        // BOSCH.
        AddList(u"col_detail_code = 'CODE', for_producer = 1, prd_id = 2, col_detail_code1 = 'NEW'"_s);
        // C2 exists under both producers, so the pair must pick C2 of producer 2 (detail 102), not
        // 103.
        conn_.Execute(u"INSERT INTO detail (detail_id, code, prd_id) VALUES (101, 'C1', 2), (102, 'C2', 2), (103, 'C2', 1)"_s);
        // The pre-existing pair C1→C2 belongs to list 77 with chain number 3; after the load it is
        // expected under list 5 with number 0.
        conn_.Execute(u"INSERT INTO detail_replace (replacelist_id, detail_id1, detail_id2, graph_num) VALUES (77, 101, 102, 3)"_s);
        const QList<QStringList> rows{{u"C1"_s, u"MAHLE"_s, u"C2"_s}, {u"C3"_s, QString(), u"C4"_s}};
        Load(rows);
        const QStringList pairs{u"C1|BOSCH|C2|BOSCH|5|0"_s, u"C3|BOSCH|C4|BOSCH|5|0"_s};
        QCOMPARE(Replacements(), pairs);
        Load(rows);
        QCOMPARE(Replacements(), pairs);
        // Five parts: the three inserted above plus C3 and C4, and the second load adds none.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM detail"_s), u"5"_s);
        QCOMPARE(Value(u"SELECT COUNT(*) FROM producers"_s), u"2"_s);
    }

    // Without a new code column only the replaced parts are added.
    void noNewCodeColumn()
    {
        // No new code column is set, so NEW in the file is ignored; NEWBRAND is an unknown
        // producer and is created for C1.
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND'"_s);
        Load({{u"C1"_s, u"NEWBRAND"_s, u"C2"_s}});
        QCOMPARE(Parts(), QStringList{u"C1|NEWBRAND|-"_s});
        QCOMPARE(Value(u"SELECT COUNT(*) FROM detail_replace"_s), u"0"_s);
    }

    // The statements the file reader gets: the filter names both code columns, and the
    // reader takes it (reading every row all the same).
    void fileStatements_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("newCode");
        QTest::addColumn<QString>("where");
        QTest::newRow("both") << u"F1"_s << u"F3"_s << u" WHERE \"F1\" IS NOT NULL AND \"F3\" IS NOT NULL"_s;
        // An empty new code column still appears in the filter, as the empty identifier "".
        QTest::newRow("no new code") << u"Код"_s << QString() << u" WHERE \"Код\" IS NOT NULL AND \"\" IS NOT NULL"_s;
        // Inside double quotes an embedded double quote is doubled and a closing bracket is left
        // as it is; the sheet name itself sits in brackets.
        QTest::newRow("quote and bracket") << u"Код \"A\""_s << u"Новый]"_s
                                           << u" WHERE \"Код \"\"A\"\"\" IS NOT NULL AND \"Новый]\" IS NOT NULL"_s;
    }
    void fileStatements()
    {
        QFETCH(QString, code);
        QFETCH(QString, newCode);
        QFETCH(QString, where);
        TListRecord record;
        TReplacelistData list(&record, nullptr);
        list.TableName = u"Лист1$"_s;
        // Roles 3 and 7 are the columns that swappedColumns maps to CODE and NEW, the replaced and
        // the new code.
        list.Columns.FindByRole(3, 0)->FileColumn = code;
        list.Columns.FindByRole(7, 0)->FileColumn = newCode;
        QCOMPARE(list.GetSelectSql(), u"SELECT * FROM [Лист1$]"_s + where);
        QCOMPARE(list.GetCountSql(), u"SELECT COUNT(*) FROM [Лист1$]"_s + where);
        // Parsing the generated SQL back gives the table, the count flag and the not-null columns,
        // including an empty name when there is no new code column.
        const TSourceStatement statement = TSourceStatement::Parse(list.GetCountSql());
        QCOMPARE(statement.table, u"Лист1$"_s);
        QVERIFY(statement.count);
        QCOMPARE(statement.notNullColumns, (QStringList{code, newCode}));
        QCOMPARE(TSourceStatement::Parse(list.GetSelectSql()).notNullColumns, (QStringList{code, newCode}));
    }

    void statements()
    {
        TListRecord record;
        TReplacelistData list(&record, nullptr);
        list.ListId = 5;
        list.SessionId = 9;
        list.Columns.FindByRole(3, 0)->FileColumn = u"F1"_s;
        // Role 4 is the producer column; its empty OemModeField keeps the producer-merge step free
        // of OEM handling.
        TSelCol* producer = list.Columns.FindByRole(4, 0);
        producer->FileColumn = u"F2"_s;
        list.Columns.FindByRole(7, 0)->FileColumn = u"F3"_s;
        QVERIFY(producer->OemModeField.isEmpty());
        // Copies producer names that are not yet searchable into producer_names; it runs again
        // after new producers are inserted, so their names can be searched too.
        const QString names = u"0 Обновление имен производителей для поиска... | insert into producer_names (prd_id,"
                              " name) select p.prd_id, p.prd_name from producers p where p.prd_name not in (select"
                              " name from producer_names)"_s;
        // Each operation text reads "flag caption | SQL"; the steps numbered 1 to 6 carry no SQL
        // here.
        const QString drop = u"0 Удаление выборки из номенклатуры... | DROP TEMPORARY TABLE IF EXISTS detail_tmp"_s;
        // Temporary copy of the existing parts that match a file code under any name of the row's
        // producer; the insert step checks it to decide which parts are new.
        const auto snapshot = [](const QString& code) {
            return u"0 Создание выборки из номенклатуры... | CREATE TEMPORARY TABLE detail_tmp (PRIMARY KEY (detail_id), INDEX"
                   " Keydetail_tmp_code_prd_id (code, prd_id)) ENGINE=INNODB IGNORE SELECT d.* FROM upload_session_9"
                   " pft INNER JOIN producer_names pn ON pn.name = pft.producer INNER JOIN detail d ON d.code = pft."_s +
                   code + u" AND d.prd_id = pn.prd_id "_s;
        };
        // Adds only the parts missing from the snapshot; the sequence of drop, snapshot and insert
        // runs once for code and once for code1.
        const auto added = [](const QString& code) {
            return u"0 Добавление новых деталей... | REPLACE INTO detail (detaillist_id, code, prd_id) SELECT STRAIGHT_JOIN"
                   " NULL, pft."_s + code + u", pn.prd_id FROM upload_session_9 pft INNER JOIN producer_names pn ON pn.name ="
                   " pft.producer WHERE NOT EXISTS (SELECT * FROM detail_tmp dtt WHERE dtt.code = pft."_s + code +
                   u" AND dtt.prd_id = pn.prd_id)"_s;
        };
        const QStringList expected{
            u"1 Сброс признака новых производителей... | "_s,
            names,
            u"0 Обновление списка производителей... | insert into producers (prd_name) select distinct pft.producer"
            " from upload_session_9 pft where pft.producer not in (select name from producer_names)"_s,
            names,
            u"2 Обработка слияния производителей... | "_s,
            u"3 Проверка номенклатуры деталей... | "_s,
            u"4 Проверка номенклатуры деталей... | "_s,
            u"5 Проверка номенклатуры деталей... | "_s,
            u"6 Проверка номенклатуры деталей... | "_s,
            drop,
            snapshot(u"code"_s),
            added(u"code"_s),
            drop,
            snapshot(u"code1"_s),
            added(u"code1"_s),
            u"0 Запись замен деталей... | REPLACE INTO detail_replace (replacelist_id, detail_id1, detail_id2) SELECT"
            " 5, d1.detail_id detail_id1, d2.detail_id detail_id2 FROM upload_session_9 pft INNER JOIN producer_names"
            " pn1 ON pn1.name = pft.producer INNER JOIN detail d1 ON d1.code = pft.code AND d1.prd_id = pn1.prd_id"
            " INNER JOIN producer_names pn2 ON pn2.name = pft.producer INNER JOIN detail d2 ON d2.code = pft.code1"
            " AND d2.prd_id = pn2.prd_id "_s};
        // AddServOps returns the number of operations it queued, 16 here.
        QCOMPARE(list.AddServOps(), int(expected.size()));
        QCOMPARE(OperationTexts(list.ServOps), expected);
        // The upload table is indexed on each column that the statements join on.
        QCOMPARE(list.WorkKeys(), (QStringList{u"INDEX upload_session_9_producerIdx (producer)"_s,
                                               u"INDEX upload_session_9_codeIdx (code)"_s,
                                               u"INDEX upload_session_9_code1Idx (code1)"_s}));

        // Second pass: the producer becomes constant 2, so the file column is cleared and the
        // operations are rebuilt from empty.
        list.ServOps.Clear();
        producer->FileColumn.clear();
        producer->UseConstant = true;
        producer->ConstantId = u"2"_s;
        list.AddServOps();
        const QStringList ops = OperationTexts(list.ServOps);
        // With a constant producer, neither the step that inserts new producers nor the
        // producer-merge step is queued, so the four checks follow the name refresh directly.
        QCOMPARE(ops.mid(1, 5), (QStringList{names, u"3 Проверка номенклатуры деталей... | "_s,
                                             u"4 Проверка номенклатуры деталей... | "_s,
                                             u"5 Проверка номенклатуры деталей... | "_s,
                                             u"6 Проверка номенклатуры деталей... | "_s}));
        // The pair is now joined straight on prd_id = '2', without producer_names.
        QCOMPARE(ops.last(), u"0 Запись замен деталей... | REPLACE INTO detail_replace (replacelist_id, detail_id1,"
                             " detail_id2) SELECT 5, d1.detail_id detail_id1, d2.detail_id detail_id2 FROM"
                             " upload_session_9 pft INNER JOIN detail d1 ON d1.code = pft.code AND d1.prd_id = '2'"
                             " INNER JOIN detail d2 ON d2.code = pft.code1 AND d2.prd_id = '2' "_s);
        // 13 operations: the reset step, the name refresh and four checks, two sets of drop,
        // snapshot and insert, and the final write.
        QCOMPARE(ops.size(), 1 + 5 + 3 + 3 + 1);
    }

    // More producers than replaced or than replacing codes: swapped columns.
    void swappedColumns_data()
    {
        // Suspicious means more distinct producers than distinct replaced codes, or than distinct
        // new codes.
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<bool>("suspicious");
        QTest::newRow("plausible") << QList<QStringList>{{u"A1"_s, u"MAHLE"_s, u"B1"_s}, {u"A2"_s, u"MAHLE"_s, u"B2"_s}}
                                   << false;
        // Swapped code and producer: the producer column holds A1 and A2 (2 distinct values)
        // against one code, MAHLE, and 2 > 1 is flagged.
        QTest::newRow("code and producer") << QList<QStringList>{{u"MAHLE"_s, u"A1"_s, u"B1"_s}, {u"MAHLE"_s, u"A2"_s, u"B2"_s}}
                                           << true;
        // Here there are 2 distinct producers (B1, B2) against 1 distinct new code (MAHLE), which
        // is flagged even though there are 3 codes.
        QTest::newRow("new code and producer")
            << QList<QStringList>{{u"A1"_s, u"B1"_s, u"MAHLE"_s}, {u"A2"_s, u"B2"_s, u"MAHLE"_s}, {u"A3"_s, u"B2"_s, u"MAHLE"_s}}
            << true;
    }
    void swappedColumns()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(bool, suspicious);
        TListRecord record;
        TReplacelistData list(&record, nullptr);
        list.Columns.FindByRole(3, 0)->FileColumn = u"CODE"_s;
        list.Columns.FindByRole(4, 0)->FileColumn = u"BRAND"_s;
        list.Columns.FindByRole(7, 0)->FileColumn = u"NEW"_s;
        list.SessionId = ++session_;
        list.CreateTempTable(conn_);
        // Rows are built by hand instead of through UploadRows, and PrepareColumns must run before
        // BuildValuesTuple.
        list.PrepareColumns();
        MemoryCursor cursor(kFileColumns, rows);
        QStringList tuples;
        while (cursor.Next())
            tuples << u"("_s + list.BuildValuesTuple(cursor) + u")"_s;
        conn_.Execute(u"INSERT INTO "_s + list.GetTempTableName() + u" ("_s + list.BuildInsertColumnList() +
                      u") VALUES "_s + tuples.join(u", "_s));
        QCOMPARE(list.IsProducerCountSuspicious(conn_), suspicious);
        // No merge follows, so the upload table is dropped here and the next row starts clean.
        conn_.Execute(u"DROP TABLE "_s + list.GetTempTableName());
    }
};

QTEST_GUILESS_MAIN(TestReplacelistData)
#include "tst_replacelistdata.moc"
