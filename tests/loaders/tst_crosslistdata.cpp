/*
 * Tests the cross-list loader. Each row gives a main part, a code plus a producer, and up to three
 * cross pairs; the loader creates the missing producers and parts and writes each pair into
 * detail_cross under list 5. Full-load tests write the list row, load the record, create the work
 * table, upload and then merge and commit before reading detail, producers and detail_cross.
 * Statement tests map columns on a bare list and compare the generated operations exactly. All
 * tests share one connection, a session counter, the shop database in DbSession and
 * Config().DetaliUpdateMode, which init and cleanup reset.
 */
#include "base/applog.h"
#include "base/config.h"
#include "columns/listrecord.h"
#include "db/dbconnection.h"
#include "db/dbsession.h"
#include "loaders/crosslistdata.h"
#include "loaders/listkinds.h"
#include "loaderfixture.h"
#include "memorycursor.h"
#include "testdatabase.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::TestDatabase;
using namespace velmar::test;

namespace {

// The main code and producer come first, then code and producer for pairs 1 to 3. A row may give
// fewer cells when only the first pairs are mapped.
const QStringList kFileColumns{u"CODE"_s, u"BRAND"_s, u"C1"_s, u"P1"_s, u"C2"_s, u"P2"_s, u"C3"_s, u"P3"_s};

// 25 characters: longer than the cross producer columns once were.
const QString kLongName = u"FRICTION MATERIALS GROUP1"_s;



}  // namespace

class TestCrosslistData : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<TestDatabase> db_;
    TDbConnection conn_;
    // Incremented before each upload, so repeated loads in one test use distinct work tables.
    int session_ = 0;

    QString Value(const QString& sql) { return conn_.QueryValue(sql).value_or(u"<null>"_s); }
    QStringList Rows(const QString& sql) { return QueryRows(conn_, sql); }

    QStringList Parts()
    {
        // Parts without a nomenclature list show "-", so parts created by a load can be told from
        // seeded ones; sorted by code, then producer name.
        return Rows(u"SELECT IFNULL(d.code, '-'), p.prd_name, IFNULL(d.detaillist_id, '-') FROM detail d"
                    " LEFT JOIN producers p ON p.prd_id = d.prd_id ORDER BY d.code, p.prd_name"_s);
    }

    QStringList Crosses()
    {
        // Inner joins show only pairs whose two parts and producers exist; sorting on all four
        // columns makes the order fixed.
        return Rows(u"SELECT d1.code, p1.prd_name, d2.code, p2.prd_name, c.crosslist_id FROM detail_cross c"
                    " JOIN detail d1 ON d1.detail_id = c.detail_id1 JOIN producers p1 ON p1.prd_id = d1.prd_id"
                    " JOIN detail d2 ON d2.detail_id = c.detail_id2 JOIN producers p2 ON p2.prd_id = d2.prd_id"
                    " ORDER BY 1, 2, 3, 4"_s);
    }

    void AddList(const QString& settings)
    {
        // Always list 5: LoadRecord reads it, and every expected pair carries 5.
        conn_.Execute(u"INSERT INTO crosslist SET crosslist_id = 5, name = 'Кроссы', tablename = 'Лист1$', "_s +
                      settings);
    }

    // The record with the names of its producer constants, as the load reads it.
    void LoadRecord(TListRecord& record)
    {
        // Reads list 5 with the extra columns the cross list kind selects, which carry the names
        // of its constant producers.
        record.Load(conn_, u"crosslist"_s, u"crosslist_id"_s, 5,
                    FindListKind(TListKindId::Cross)->extraSelect(DbSession(), 5));
    }
    void Upload(TListData& list, const QList<QStringList>& rows) { UploadRows(conn_, list, kFileColumns, rows); }

    void Merge(TListData& list) { MergeAndCommit(conn_, list); }

    void Load(const QList<QStringList>& rows)
    {
        TListRecord record;
        LoadRecord(record);
        TCrosslistData list(&record, nullptr);
        list.LoadSettings();
        // LoadSettings must take the list id from the record; every pair is written with this id.
        QCOMPARE(list.ListId, 5);
        list.SessionId = ++session_;
        list.CreateTempTable(conn_);
        Upload(list, rows);
        Merge(list);
    }

private Q_SLOTS:
    void initTestCase()
    {
        SetLogFileName(dir_.filePath(u"velmar.log"_s));
        db_ = std::make_unique<TestDatabase>();
        conn_.Open(db_->connectionString());
        DbSession().IM_Base = db_->shopDatabase();
    }
    void cleanupTestCase()
    {
        DbSession().IM_Base.clear();
        SetLogFileName(QString());
        conn_.Close();
        db_.reset();
    }
    // MAHLE also goes by KNECHT; BOSCH is an OEM producer; no producer is new.
    void init()
    {
        for (const char* table : {"detail", "producers", "producer_names", "detail_cross", "crosslist"})
            conn_.Execute(u"TRUNCATE TABLE "_s + QLatin1String(table));
        // Producer 2 is the only OEM producer, the one the look-ups by part code search; none is
        // marked new, so a new flag can only come from the load.
        conn_.Execute(u"INSERT INTO producers (prd_id, prd_name, prd_oem, isnew) VALUES (1, 'MAHLE', 0, 0),"
                      " (2, 'BOSCH', 1, 0), (3, '"_s + kLongName + u"', 0, 0)"_s);
        // Producer 1's second name lets a file name it either way.
        conn_.Execute(u"INSERT INTO producer_names (prd_id, name) VALUES (1, 'MAHLE'), (2, 'BOSCH'), (1, 'KNECHT'), (3, '"_s +
                      kLongName + u"')"_s);
        Config().DetaliUpdateMode = 0;
    }
    void cleanup()
    {
        Config().DetaliUpdateMode = 0;
        conn_.Execute(u"SET AUTOCOMMIT=1"_s);
    }

    // A main part with two cross parts gives two pairs of this list; the parts the shop
    // lacks are added for no nomenclature list, an unknown cross producer is created.
    void twoPairsOfOneRow()
    {
        // Pairs 1 and 2 are mapped, pair 3 is not.
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_code1 = 'C1', col_producer1 = 'P1',"
                " col_detail_code2 = 'C2', col_producer2 = 'P2'"_s);
        // The main part already belongs to nomenclature list 77 and still does after the load.
        conn_.Execute(u"INSERT INTO detail (detail_id, detaillist_id, code, prd_id) VALUES (101, 77, 'OC90', 1)"_s);
        // Worked example: "OC-90" under producer 1's second name finds part 101; "0 451 103 011"
        // becomes part 0451103011 of the OEM producer; "W 712" under an unknown producer makes
        // that producer and part W712.
        Load({{u"OC-90"_s, u"KNECHT"_s, u"0 451 103 011"_s, u"BOSCH"_s, u"W 712"_s, u"NEWBRAND"_s}});
        QCOMPARE(Parts(), (QStringList{u"0451103011|BOSCH|-"_s, u"OC90|MAHLE|77"_s, u"W712|NEWBRAND|-"_s}));
        QCOMPARE(Crosses(), (QStringList{u"OC90|MAHLE|0451103011|BOSCH|5"_s, u"OC90|MAHLE|W712|NEWBRAND|5"_s}));
        // Ids above 3 are producers created by the load; isnew 1 marks the one made here.
        QCOMPARE(Rows(u"SELECT prd_name, isnew FROM producers WHERE prd_id > 3"_s), QStringList{u"NEWBRAND|1"_s});
    }

    // A second load leaves one row per pair; a pair another list wrote is taken over.
    void loadingTwiceRetagsPairs()
    {
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_code1 = 'C1', col_producer1 = 'P1'"_s);
        conn_.Execute(u"INSERT INTO detail (detail_id, code, prd_id) VALUES (101, 'OC90', 1), (102, 'F1', 2)"_s);
        // A pair of the same two parts, written under list 77 before the load.
        conn_.Execute(u"INSERT INTO detail_cross (crosslist_id, detail_id1, detail_id2) VALUES (77, 101, 102)"_s);
        const QList<QStringList> rows{{u"OC90"_s, u"MAHLE"_s, u"F1"_s, u"BOSCH"_s},
                                      {u"OC91"_s, u"MAHLE"_s, u"F2"_s, u"BOSCH"_s}};
        Load(rows);
        const QStringList crosses{u"OC90|MAHLE|F1|BOSCH|5"_s, u"OC91|MAHLE|F2|BOSCH|5"_s};
        // The pair of list 77 now shows list 5, and a second load keeps one row per pair.
        QCOMPARE(Crosses(), crosses);
        // Taken before the second load, to show that it creates no part.
        const QStringList parts = Parts();
        Load(rows);
        QCOMPARE(Crosses(), crosses);
        QCOMPARE(Parts(), parts);
        QCOMPARE(Value(u"SELECT COUNT(*) FROM detail_cross"_s), u"2"_s);
    }

    // An empty cross code skips that pair of the row only, and names no part: neither with
    // the producer of the file nor with a constant one.
    void emptyCrossCodeSkipsItsPair()
    {
        // Pair 2 has the constant producer 2, so the file's P2 column is not read.
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_code1 = 'C1', col_producer1 = 'P1',"
                " col_detail_code2 = 'C2', for_producer2 = 1, prd_id2 = 2"_s);
        // Row A1's empty C1 skips pair 1 despite its producer; A2's "---" in C2 skips pair 2, and
        // A3's empty C2 does the same. None of the three creates a part with an empty code.
        Load({{u"A1"_s, u"MAHLE"_s, u""_s, u"BOSCH"_s, u"B1"_s},
              {u"A2"_s, u"MAHLE"_s, u"X2"_s, u"MAHLE"_s, u"---"_s},
              {u"A3"_s, u"MAHLE"_s, u"X3"_s, u"NEWBRAND"_s, u""_s}});
        QCOMPARE(Crosses(), (QStringList{u"A1|MAHLE|B1|BOSCH|5"_s, u"A2|MAHLE|X2|MAHLE|5"_s,
                                         u"A3|MAHLE|X3|NEWBRAND|5"_s}));
        QCOMPARE(Parts(), (QStringList{u"A1|MAHLE|-"_s, u"A2|MAHLE|-"_s, u"A3|MAHLE|-"_s, u"B1|BOSCH|-"_s,
                                       u"X2|MAHLE|-"_s, u"X3|NEWBRAND|-"_s}));
    }

    // A cross producer as long as a main one finds its producer; nothing new is created.
    void longCrossProducerIsFound()
    {
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_code3 = 'C3', col_producer3 = 'P3'"_s);
        // Only pair 3 is mapped, so the row's code and producer sit in the last two cells and the
        // cells before them are empty.
        Load({{u"A1"_s, u"MAHLE"_s, {}, {}, {}, {}, u"FM1"_s, kLongName}});
        QCOMPARE(Crosses(), QStringList{u"A1|MAHLE|FM1|"_s + kLongName + u"|5"_s});
        // Still three producers: the long name matched producer 3 through producer_names instead
        // of making a new one.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM producers"_s), u"3"_s);
    }

    // "Only known parts" creates no main part, but the missing cross parts all the same;
    // a row whose main part is missing writes no pair.
    void onlyKnownMainParts()
    {
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_code1 = 'C1', col_producer1 = 'P1'"_s);
        conn_.Execute(u"INSERT INTO detail (detail_id, code, prd_id) VALUES (101, 'OC90', 1)"_s);
        // Mode 1 is "only known parts"; cleanup sets it back to 0.
        Config().DetaliUpdateMode = 1;
        // NEW1 is not created, so its row writes no pair, yet its cross part F2 is created.
        Load({{u"OC90"_s, u"MAHLE"_s, u"F1"_s, u"BOSCH"_s}, {u"NEW1"_s, u"MAHLE"_s, u"F2"_s, u"BOSCH"_s}});
        QCOMPARE(Parts(), (QStringList{u"F1|BOSCH|-"_s, u"F2|BOSCH|-"_s, u"OC90|MAHLE|-"_s}));
        QCOMPARE(Crosses(), QStringList{u"OC90|MAHLE|F1|BOSCH|5"_s});
    }

    // A constant cross producer matches every row's cross code against that producer only.
    void constantCrossProducer()
    {
        // Pair 1's producer is the constant 2, so the file's producer for it is ignored.
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_code1 = 'C1', for_producer1 = 1,"
                " prd_id1 = 2"_s);
        // Two parts share the code F1; only detail 102, of producer 2, may be paired.
        conn_.Execute(u"INSERT INTO detail (detail_id, code, prd_id) VALUES (101, 'F1', 1), (102, 'F1', 2)"_s);
        Load({{u"OC90"_s, u"MAHLE"_s, u"F1"_s, u"MAHLE"_s}});
        QCOMPARE(Rows(u"SELECT detail_id2, crosslist_id FROM detail_cross"_s), QStringList{u"102|5"_s});
    }

    // Producers found by part code, main and cross, in the columns the work table is made
    // with: a resumed upload completes the same table, and nothing changes its structure
    // inside the load.
    void producersFoundByCode()
    {
        // Both the main producer and pair 1's producer are constants with an OEM mode, so both are
        // found by part code and need the columns prd_id and prd_id1.
        AddList(u"col_detail_code = 'CODE', for_producer = 1, prd_id = 1, UseOEM = 3, col_detail_code1 = 'C1',"
                " for_producer1 = 1, prd_id1 = 1, UseOEM1 = 1"_s);
        conn_.Execute(u"INSERT INTO detail (detail_id, code, prd_id) VALUES (101, 'OC90', 1), (102, 'F1', 2),"
                      " (103, 'F2', 1)"_s);
        TListRecord record;
        LoadRecord(record);
        TCrosslistData list(&record, nullptr);
        list.LoadSettings();
        list.SessionId = ++session_;
        list.CreateTempTable(conn_);
        Upload(list, {{u"OC90"_s, {}, u"F1"_s}});
        // Called again with the same SessionId, as a resumed upload is; the first batch's rows
        // stay, which is why OC90 with F1 is still paired after the merge.
        list.CreateTempTable(conn_);  // the upload resumed
        // F2 belongs to producer 1, not to an OEM producer, and ZZ9 is no known part, so neither
        // row adds a pair or a part.
        Upload(list, {{u"OC90"_s, {}, u"F2"_s}, {u"ZZ9"_s, {}, u"F1"_s}});
        // The backslash makes the underscore in LIKE literal, so only prd_id columns match.
        QCOMPARE(Rows(u"SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND"
                      " TABLE_NAME = '"_s + list.GetTempTableName() + u"' AND COLUMN_NAME LIKE 'prd\\_id%' ORDER BY 1"_s),
                 (QStringList{u"prd_id"_s, u"prd_id1"_s}));
        list.PrepareServOps();
        // Every statement of the load is checked: none may alter the work table.
        for (qsizetype i = 0; i < list.ServOps.Count(); ++i)
            QVERIFY2(!list.ServOps.Item(i).Sql.contains(u"alter table"_s, Qt::CaseInsensitive),
                     qPrintable(list.ServOps.Item(i).Sql));
        Merge(list);
        // F2 is MAHLE's, not an OEM part: the look-up among OEM producers does not find it.
        QCOMPARE(Crosses(), QStringList{u"OC90|MAHLE|F1|BOSCH|5"_s});
        // Three parts as seeded: the look-ups created none.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM detail"_s), u"3"_s);
    }

    // The operations of one mapping, to the byte: the main producer from the file, the
    // first pair from the file, the second with a constant producer, the third found by
    // part code among OEM producers.
    void statements()
    {
        // Nothing is read from the database and nothing runs; only statement texts are compared.
        TListRecord record;
        TCrosslistData list(&record, nullptr);
        // Set by hand so the texts carry list 5 and the work table upload_session_9.
        list.ListId = 5;
        list.SessionId = 9;
        // Looks a column up by its work-table name and uses the pointer directly, so each name
        // passed must exist.
        const auto col = [&](const char* tmpName) { return list.Columns.FindByTmpName(QLatin1String(tmpName)); };
        col("code")->FileColumn = u"F1"_s;
        col("producer")->FileColumn = u"F2"_s;
        col("code1")->FileColumn = u"F3"_s;
        col("producer1")->FileColumn = u"F4"_s;
        col("code2")->FileColumn = u"F5"_s;
        col("producer2")->UseConstant = true;
        col("producer2")->ConstantId = u"7"_s;
        col("code3")->FileColumn = u"F6"_s;
        col("producer3")->UseConstant = true;
        col("producer3")->ConstantId = u"2"_s;
        col("producer3")->OemMode = 1;
        // A pair counts as in use once its code column is mapped, whether its producer comes from
        // the file or is a constant.
        QVERIFY(list.PairInUse(0) && list.PairInUse(1) && list.PairInUse(2));

        // Copies each producer's own name to producer_names; it follows each producer insert, so
        // new producers can be found by name.
        const QString names = u"0 Обновление имен производителей для поиска... | insert into producer_names (prd_id,"
                              " name) select p.prd_id, p.prd_name from producers p where p.prd_name not in (select"
                              " name from producer_names)"_s;
        // Only producer columns read from the file get this step: producer and producer1 here, not
        // the constants of pairs 2 and 3.
        const auto newProducers = [&](const QString& column) {
            return QStringList{u"0 Обновление списка производителей... | insert into producers (prd_name) select distinct"
                               " pft."_s + column + u" from upload_session_9 pft where pft."_s + column +
                                   u" not in (select name from producer_names)"_s,
                               names};
        };
        // Each part-creation step drops and rebuilds detail_tmp, the parts that already exist for
        // the codes of one column, then inserts only codes missing from it.
        const QString snapshotHead = u"0 Создание выборки из номенклатуры... | CREATE TEMPORARY TABLE detail_tmp (PRIMARY KEY (detail_id), INDEX"
                                     " Keydetail_tmp_code_prd_id (code, prd_id)) ENGINE=INNODB IGNORE SELECT d.* "_s;
        const QString drop = u"0 Удаление выборки из номенклатуры... | DROP TEMPORARY TABLE IF EXISTS detail_tmp"_s;
        const QString d1 = u"INNER JOIN producer_names pn1 ON pn1.name = pft.producer INNER JOIN detail d1 ON d1.code ="
                           " pft.code AND d1.prd_id = pn1.prd_id "_s;
        const QString pairHead = u"0 Запись кроссов... | REPLACE INTO detail_cross (crosslist_id, detail_id1,"
                                 " detail_id2) SELECT 5, d1.detail_id detail_id1, d2.detail_id detail_id2 FROM"
                                 " upload_session_9 pft "_s;
        // Order: reset new flags, pair 3's look-up and its name substitution, names, main
        // producers, checks of kinds 3 to 6, pair 1 producers, merge, main parts, pair 1 parts and
        // pair, pair 2 parts and pair, pair 3 pair. Pair 3 gets no part step, and each leading
        // number is the operation's kind.
        const QStringList expected =
            QStringList{u"1 Сброс признака новых производителей... | "_s,
                        u"0 Поиск производителей по артикулу... | update upload_session_9 dest                 set"
                        " dest.prd_id3 =                                  (select d.prd_id from `detail` d       "
                        "            inner join producers pr on pr.prd_id = d.prd_id    where d.code = dest.code3"
                        "                           and pr.prd_oem=\"1\"                               LIMIT 1);"
                        "                     "_s,
                        u"0 Подстановка производителей... | update upload_session_9 dest                 set"
                        " dest.producer3 =                                  (select p.prd_name from `producers`"
                        " p                   where p.prd_id = dest.prd_id3                           LIMIT 1);"
                        "                     "_s,
                        names}
            + newProducers(u"producer"_s)
            + QStringList{u"3 Проверка номенклатуры деталей... | "_s, u"4 Проверка номенклатуры деталей... | "_s,
                          u"5 Проверка номенклатуры деталей... | "_s, u"6 Проверка номенклатуры деталей... | "_s}
            + newProducers(u"producer1"_s)
            + QStringList{u"2 Обработка слияния производителей... | "_s,
                          drop,
                          snapshotHead + u"FROM upload_session_9 pft INNER JOIN producer_names pn ON pn.name ="
                                         " pft.producer INNER JOIN detail d ON d.code = pft.code AND d.prd_id ="
                                         " pn.prd_id "_s,
                          u"0 Добавление новых деталей... | REPLACE INTO detail (detaillist_id, code, prd_id) SELECT"
                          " STRAIGHT_JOIN NULL, pft.code, pn.prd_id FROM upload_session_9 pft INNER JOIN producer_names pn ON"
                          " pn.name = pft.producer WHERE NOT EXISTS (SELECT * FROM detail_tmp dtt WHERE dtt.code ="
                          " pft.code AND dtt.prd_id = pn.prd_id)"_s,
                          drop,
                          snapshotHead + u"FROM upload_session_9 pft INNER JOIN producer_names pn ON pn.name ="
                                         " pft.producer1 INNER JOIN detail d ON d.code = pft.code1 AND d.prd_id ="
                                         " pn.prd_id "_s,
                          u"0 Добавление новых деталей... | REPLACE INTO detail (detaillist_id, code, prd_id) SELECT"
                          " STRAIGHT_JOIN NULL, pft.code1, pn.prd_id FROM upload_session_9 pft INNER JOIN producer_names pn ON"
                          " pn.name = pft.producer1 WHERE NOT EXISTS (SELECT * FROM detail_tmp dtt WHERE dtt.code ="
                          " pft.code1 AND dtt.prd_id = pn.prd_id) AND pft.code1 IS NOT NULL"_s,
                          pairHead + d1 + u"INNER JOIN producer_names pn2 ON pn2.name = pft.producer1 INNER JOIN"
                                          " detail d2 ON d2.code = pft.code1 AND d2.prd_id = pn2.prd_id "_s,
                          drop,
                          snapshotHead + u"FROM detail d INNER JOIN upload_session_9 pft ON pft.code2 = d.code AND"
                                         " d.prd_id = '7'"_s,
                          u"0 Добавление новых деталей... | REPLACE INTO detail (detaillist_id, code, prd_id) SELECT"
                          " SQL_BIG_RESULT NULL, pft.code2, '7' prd_id FROM upload_session_9 pft WHERE NOT EXISTS"
                          " (SELECT * FROM detail_tmp dtt WHERE dtt.code = pft.code2) AND pft.code2 IS NOT NULL"_s,
                          pairHead + d1 + u"INNER JOIN detail d2 ON d2.code = pft.code2 AND d2.prd_id = '7' "_s,
                          pairHead + d1 + u"INNER JOIN detail d2 ON d2.code = pft.code3 AND d2.prd_id = prd_id3 "_s};
        // AddServOps returns the number of operations it added.
        QCOMPARE(list.AddServOps(), int(expected.size()));
        QCOMPARE(OperationTexts(list.ServOps), expected);
        // The look-up for pair 3 adds the work column prd_id3 last.
        QCOMPARE(list.WorkColumns().last().name + u" "_s + list.WorkColumns().last().type, u"prd_id3 int(11) default null"_s);
        // Each pair's parts are found by its code, as the main ones are by theirs.
        QCOMPARE(list.WorkKeys(), (QStringList{u"INDEX upload_session_9_producerIdx (producer)"_s,
                                               u"INDEX upload_session_9_codeIdx (code)"_s,
                                               u"INDEX upload_session_9_code1Idx (code1)"_s,
                                               u"INDEX upload_session_9_code2Idx (code2)"_s,
                                               u"INDEX upload_session_9_code3Idx (code3)"_s}));
    }

    // The main producer from the file, a constant, or found by part code; 0 to 3 pairs in
    // use; every or only known parts: which steps there are and what the pairs join.
    void operationsByMapping_data()
    {
        // Chooses how the main producer is given: from the file, as a constant, or found by part
        // code.
        QTest::addColumn<QString>("main");  // "file", "constant", "lookup"
        QTest::addColumn<int>("pairs");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("d1");

        const QString fileD1 = u"INNER JOIN producer_names pn1 ON pn1.name = pft.producer INNER JOIN detail d1 ON"
                               " d1.code = pft.code AND d1.prd_id = pn1.prd_id "_s;
        const QString constantD1 = u"INNER JOIN detail d1 ON d1.code = pft.code AND d1.prd_id = '1' "_s;
        const QStringList head{u"1 Сброс признака новых производителей..."_s};
        const QStringList lookup{u"0 Поиск производителей по артикулу..."_s, u"0 Подстановка производителей..."_s};
        const QStringList names{u"0 Обновление имен производителей для поиска..."_s};
        const QStringList newProducers{u"0 Обновление списка производителей..."_s,
                                       u"0 Обновление имен производителей для поиска..."_s};
        const QStringList checks{u"3 Проверка номенклатуры деталей..."_s, u"4 Проверка номенклатуры деталей..."_s,
                                 u"5 Проверка номенклатуры деталей..."_s, u"6 Проверка номенклатуры деталей..."_s};
        const QStringList merge{u"2 Обработка слияния производителей..."_s};
        const QStringList parts{u"0 Удаление выборки из номенклатуры..."_s, u"0 Создание выборки из номенклатуры..."_s,
                                u"0 Добавление новых деталей..."_s};
        const QStringList pair = parts + QStringList{u"0 Запись кроссов..."_s};

        // File producers add a producer step each, the merge step and, in mode 0, the main parts.
        // Each pair adds its producer step, part steps and pair write. A look-up adds two steps
        // and no main parts step.
        QTest::newRow("file, no pair") << u"file"_s << 0 << 0 << head + names + newProducers + checks + merge + parts
                                       << fileD1;
        QTest::newRow("file, one pair") << u"file"_s << 1 << 0
                                        << head + names + newProducers + checks + newProducers + merge + parts + pair
                                        << fileD1;
        QTest::newRow("file, three pairs, only known")
            << u"file"_s << 3 << 1
            << head + names + newProducers + checks + newProducers + newProducers + newProducers + merge + pair + pair +
                   pair
            << fileD1;
        // A constant main producer adds no producer step, and with no pair there is no merge step
        // either.
        QTest::newRow("constant, no pair") << u"constant"_s << 0 << 0 << head + names + checks + parts << constantD1;
        QTest::newRow("constant, two pairs") << u"constant"_s << 2 << 0
                                             << head + names + checks + newProducers + newProducers + merge + parts +
                                                    pair + pair
                                             << constantD1;
        QTest::newRow("constant, one pair, only known") << u"constant"_s << 1 << 1
                                                        << head + names + checks + newProducers + merge + pair
                                                        << constantD1;
        QTest::newRow("look-up, no pair") << u"lookup"_s << 0 << 0 << head + lookup + names + checks << fileD1;
        QTest::newRow("look-up, three pairs")
            << u"lookup"_s << 3 << 2
            << head + lookup + names + checks + newProducers + newProducers + newProducers + merge + pair + pair + pair
            << fileD1;
    }
    void operationsByMapping()
    {
        QFETCH(QString, main);
        QFETCH(int, pairs);
        QFETCH(int, mode);
        QFETCH(QStringList, captions);
        QFETCH(QString, d1);
        TListRecord record;
        TCrosslistData list(&record, nullptr);
        list.ListId = 5;
        list.SessionId = 9;
        // Roles 3 and 4 with index 0 are mapped as the main code and producer; roles 5 and 6 with
        // index i are mapped per pair, and the expected joins on pft.code1 onwards show index 0 is
        // pair 1.
        list.Columns.FindByRole(3, 0)->FileColumn = u"F1"_s;
        TSelCol* producer = list.Columns.FindByRole(4, 0);
        if (main == u"file"_s) {
            producer->FileColumn = u"F2"_s;
        } else {
            producer->UseConstant = true;
            producer->ConstantId = u"1"_s;
            // OemMode 3 makes the constant a look-up by part code; 0 keeps it a plain constant.
            producer->OemMode = main == u"lookup"_s ? 3 : 0;
        }
        for (int i = 0; i < pairs; ++i) {
            list.Columns.FindByRole(5, i)->FileColumn = u"C"_s + QString::number(i);
            list.Columns.FindByRole(6, i)->FileColumn = u"P"_s + QString::number(i);
        }
        Config().DetaliUpdateMode = mode;
        list.AddServOps();
        QCOMPARE(OperationTexts(list.ServOps, false), captions);
        int written = 0;
        for (qsizetype i = 0; i < list.ServOps.Count(); ++i) {
            const TServOp& op = list.ServOps.Item(i);
            if (op.Caption != u"Запись кроссов..."_s)
                continue;
            // The pair writes come in pair order, so the first one found joins code1 and
            // producer1.
            const QString n = QString::number(written++ + 1);
            QCOMPARE(op.Sql, u"REPLACE INTO detail_cross (crosslist_id, detail_id1, detail_id2) SELECT 5, d1.detail_id"
                             " detail_id1, d2.detail_id detail_id2 FROM upload_session_9 pft "_s +
                                 d1 + u"INNER JOIN producer_names pn2 ON pn2.name = pft.producer"_s + n +
                                 u" INNER JOIN detail d2 ON d2.code = pft.code"_s + n + u" AND d2.prd_id = pn2.prd_id "_s);
        }
        // One pair write for each mapped pair, in every mode.
        QCOMPARE(written, pairs);
    }

    // A cross column whose producer counts more distinct names than its code has codes
    // looks like two swapped columns; a pair not mapped says nothing.
    void swappedColumns_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<bool>("suspicious");
        QTest::newRow("plausible") << QList<QStringList>{{u"A1"_s, u"MAHLE"_s, u"B1"_s, u"BOSCH"_s},
                                                         {u"A2"_s, u"MAHLE"_s, u"B2"_s, u"BOSCH"_s}}
                                   << false;
        // The code column holds one distinct value while the producer column holds two.
        QTest::newRow("main swapped") << QList<QStringList>{{u"MAHLE"_s, u"A1"_s, u"B1"_s, u"BOSCH"_s},
                                                            {u"MAHLE"_s, u"A2"_s, u"B2"_s, u"BOSCH"_s}}
                                      << true;
        // The same swap in pair 1: its code column holds one distinct value, its producer column
        // two.
        QTest::newRow("cross swapped") << QList<QStringList>{{u"A1"_s, u"MAHLE"_s, u"BOSCH"_s, u"B1"_s},
                                                             {u"A2"_s, u"MAHLE"_s, u"BOSCH"_s, u"B2"_s}}
                                       << true;
    }
    void swappedColumns()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(bool, suspicious);
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_code1 = 'C1', col_producer1 = 'P1'"_s);
        TListRecord record;
        LoadRecord(record);
        TCrosslistData list(&record, nullptr);
        list.LoadSettings();
        list.SessionId = ++session_;
        list.CreateTempTable(conn_);
        Upload(list, rows);
        // Checked on the uploaded work table before any merge, which is why the table is dropped
        // by hand afterwards.
        QCOMPARE(list.IsProducerCountSuspicious(conn_), suspicious);
        conn_.Execute(u"DROP TABLE "_s + list.GetTempTableName());
    }
};

QTEST_GUILESS_MAIN(TestCrosslistData)
#include "tst_crosslistdata.moc"
