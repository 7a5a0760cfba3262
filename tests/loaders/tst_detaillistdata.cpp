/*
 * Tests the nomenclature loader TDetaillistData against a test database. Each test seeds producers
 * and parts and gives the detaillist record a column mapping. It then uploads file rows into a
 * session work table, runs the merge statements and checks the rows left in detail, producers,
 * producer_names and detail_names_lng. One connection conn_, a session counter and an optional
 * merge chooser are shared by all helpers; a load is always LoadRecord, then StartUpload
 * (settings, new session id, work table, rows), then Merge or MergeWith. rewriteInPlace loads each
 * file twice, once with the current statements and once with them turned back into their former
 * form, and requires identical tables, while statements compares the generated SQL text exactly.
 */
#include "base/applog.h"
#include "base/config.h"
#include "catalogue/mergechooser.h"
#include "catalogue/mergenewproducers.h"
#include "columns/listrecord.h"
#include "db/dbconnection.h"
#include "db/dbsession.h"
#include "loaders/detaillistdata.h"
#include "loading/progressview.h"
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

// The file's header row. Row fills cells in this order, and AddList settings name these headers,
// as in col_detail_weight = 'WEIGHT'.
const QStringList kFileColumns{u"CODE"_s, u"BRAND"_s, u"NAME"_s, u"WEIGHT"_s, u"VOLUME"_s, u"TRANS"_s};

// One file row over kFileColumns.
QStringList Row(const QString& code, const QString& brand, const QString& name = QString(),
                const QString& weight = QString(), const QString& volume = QString(),
                const QString& translation = QString())
{
    // Positional: the i-th argument becomes the cell under the i-th header, and trailing cells
    // left out stay null strings.
    return {code, brand, name, weight, volume, translation};
}

// A kind that reuses the nomenclature steps, as the cross, replacement and article lists do.
class OtherKind : public TDetaillistData {
public:
    using TDetaillistData::TDetaillistData;
    // Points the record at provider_article_lists instead of detaillist, so otherKindsOnlyAddParts
    // can load a list that is no nomenclature list.
    QString GetListTableName() const override { return u"provider_article_lists"_s; }
    QString GetClassName() const override { return u"TArticlesData"_s; }
};

// The operator on the merge page: picks the pairs named in wanted (superfluous name,
// target name) from what is offered, then presses "Продолжить".
class PickingChooser : public IMergeChooser {
public:
    // Keeps what the merge page was given so the test can check both offered lists afterwards.
    void Offer(const TMergeLists& lists) override { offered = lists; }
    TPairOfProducersList GetMergePairs() override
    {
        TPairOfProducersList pairs;
        // Linear search by exact prd_name; the returned pointer refers into offered, which lives
        // as long as the chooser.
        const auto find = [](const QList<TProducer>& list, const QString& name) -> const TProducer* {
            for (const TProducer& p : list)
                if (p.prd_name == name)
                    return &p;
            return nullptr;
        };
        // A wanted pair is dropped without error when its superfluous name is not in Lishnie or
        // its target is not in Skemslit, so a misspelt name merges nothing.
        for (const auto& [superfluous, target] : wanted) {
            const TProducer* s = find(offered.Lishnie, superfluous);
            const TProducer* t = find(offered.Skemslit, target);
            if (s && t)
                pairs.Add(TPairOfProducers(*s, *t));
        }
        return pairs;
    }
    // Set by the test before the load: (superfluous name, target name) pairs to pick.
    QList<std::pair<QString, QString>> wanted;
    // The last lists passed to Offer; left empty if the merge page was never reached.
    TMergeLists offered;
};

class ContinuingView : public TTextProgressView {
public:
    // Sets ContinueRequested at once, so MergeNewProducers goes on as though the operator had
    // pressed continue.
    void ShowMergePage() override { ContinueRequested = true; }
};

// Producer names in list order, so offered lists compare as plain QStringLists, order included.
QStringList Names(const QList<TProducer>& producers)
{
    QStringList names;
    for (const TProducer& p : producers)
        names << p.prd_name;
    return names;
}

}  // namespace

// One object serves every test slot: the database, log directory and connection live for the whole
// run, init reseeds before each test and cleanup puts the update mode and autocommit back.
class TestDetaillistData : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Created in initTestCase and destroyed last in cleanupTestCase, after conn_ is closed.
    std::unique_ptr<TestDatabase> db_;
    TDbConnection conn_;
    // Raised by every StartUpload, so each load gets its own session id and work table (session 9
    // gives upload_session_9 in statements).
    int session_ = 0;
    IMergeChooser* chooser_ = nullptr;  // the operator on the merge page, if any

    // A missing value reads as "<null>", which keeps it apart from an empty string in comparisons.
    QString Value(const QString& sql) { return conn_.QueryValue(sql).value_or(u"<null>"_s); }

    // The expected rows show the format: cells joined by "|" and NULL written as "-".
    QStringList Rows(const QString& sql) { return QueryRows(conn_, sql); }

    QStringList Parts()
    {
        // LEFT JOIN keeps parts whose producer is gone; ordering by code and then producer name
        // makes the list stable across runs.
        return Rows(u"SELECT d.code, p.prd_name, d.name, d.detaillist_id FROM detail d"
                    " LEFT JOIN producers p ON p.prd_id = d.prd_id ORDER BY d.code, p.prd_name"_s);
    }

    // The nomenclature list 5 with the given columns of detaillist set.
    void AddList(const QString& settings)
    {
        // Fixed list id 5; expected rows use 5 for this list and 77 for parts of another list.
        // settings is appended unquoted, so it must be a valid SET fragment such as
        // "col_detail_code = 'CODE'".
        conn_.Execute(u"INSERT INTO detaillist SET detaillist_id = 5, name = 'Номенклатура', tablename = 'Лист1$', "_s +
                      settings);
    }

    // The record as the main window's query shows it, with the names of the constants.
    void LoadRecord(TListRecord& record)
    {
        // Loads row 5 of detaillist by detaillist_id together with a query that supplies the
        // producer name and the raw univers_id and lng_id under the aliases the main window uses.
        record.Load(conn_, u"detaillist"_s, u"detaillist_id"_s, 5,
                    u"SELECT p.prd_name AS PRD_NAME, l.univers_id AS univers_name, l.lng_id AS LNG_NAME"
                    " FROM detaillist l LEFT JOIN producers p ON p.prd_id = l.prd_id WHERE l.detaillist_id = 5"_s);
    }

    // Uploads through the shared fixture, always under the six kFileColumns headers.
    void Upload(TListData& list, const QList<QStringList>& rows) { UploadRows(conn_, list, kFileColumns, rows); }

    // The merge in the load transaction, then commit; the work table goes as a closed session's does.
    void Merge(TListData& list)
    {
        // Default hooks unless a chooser is set. With one, the producer-merge step runs
        // MergeNewProducers on the load's own connection, so it happens inside the load
        // transaction.
        TServOpsHooks hooks;
        if (chooser_)
            hooks.MergeProducers = [this](TDbConnection& connection) {
                ContinuingView view;
                // A failing QVERIFY returns only from this lambda; the test is still marked
                // failed.
                QVERIFY(MergeNewProducers(connection, view, chooser_, false, {}));
            };
        MergeAndCommit(conn_, list, hooks);
    }

    // The template parameter chooses the list kind; every call in this file uses the default.
    template <typename List = TDetaillistData>
    void Load(const QList<QStringList>& rows)
    {
        TListRecord record;
        LoadRecord(record);
        List list(&record, nullptr);
        StartUpload(list, rows);
        Merge(list);
    }

    // MAHLE also goes by KNECHT; BOSCH is an OEM producer. No producer is new.
    void Seed()
    {
        // Empties every table a load writes, so each test, and each pass of rewriteInPlace, starts
        // from the same state; provider_article_lists is included for otherKindsOnlyAddParts.
        for (const char* table : {"detail", "producers", "producer_names", "detail_names_lng", "detaillist", "provider_article_lists"})
            conn_.Execute(u"TRUNCATE TABLE "_s + QLatin1String(table));
        // isnew is 0 for both, so producersFromTheFile can tell producers the load creates (isnew
        // 1) from seeded ones.
        conn_.Execute(u"INSERT INTO producers (prd_id, prd_name, prd_oem, isnew) VALUES (1, 'MAHLE', 0, 0), (2, 'BOSCH', 1, 0)"_s);
        // KNECHT is a second name of prd_id 1. Loads resolve producers through producer_names, so
        // a KNECHT row lands on MAHLE.
        conn_.Execute(u"INSERT INTO producer_names (prd_id, name) VALUES (1, 'MAHLE'), (2, 'BOSCH'), (1, 'KNECHT')"_s);
    }

    // Every table a nomenclature load writes, and the next part number detail hands out.
    QStringList Tables()
    {
        // Each query's text goes in before its rows, so a mismatch shows which table differs.
        QStringList tables;
        for (const char* sql :
             {"SELECT * FROM detail ORDER BY detail_id", "SELECT * FROM detail_names_lng ORDER BY detail_id, lng",
              "SELECT * FROM producers ORDER BY prd_id", "SELECT * FROM producer_names ORDER BY prd_id, name",
              "SELECT * FROM detaillist"})
            tables << QString::fromLatin1(sql) << Rows(QString::fromLatin1(sql));
        // Inserting a probe part and reading its id captures the next id detail hands out. Two
        // runs that use up ids differently therefore compare unequal even when their rows match.
        conn_.Execute(u"INSERT INTO detail (code) VALUES ('next')"_s);
        tables << Value(u"SELECT detail_id FROM detail WHERE code = 'next'"_s);
        return tables;
    }

    // The load as Merge runs it; with formerStatements, as the statements were before: the
    // list's row numbers cleared first, the snapshot taken by a DISTINCT over every column,
    // and known parts rewritten whole by a REPLACE that copies the unmapped columns from it.
    void MergeWith(TListData& list, bool formerStatements)
    {
        // MergeWith runs the transaction and commit itself instead of calling MergeAndCommit, so
        // it can edit the ops in between.
        conn_.BeginTransaction();
        list.PrepareServOps();
        TServOps ops;
        // Former order: the list's tmp_translate_id values are cleared before any other step.
        if (formerStatements)
            ops.Add(TServOp(TServOp::Statement, u"Очистка временных полей.."_s,
                            u"UPDATE detail SET tmp_translate_id = NULL WHERE detaillist_id = 5"_s));
        for (qsizetype i = 0; i < list.ServOps.Count(); ++i) {
            TServOp op = list.ServOps.Item(i);
            if (formerStatements) {
                // The current clearing step is skipped, because the former one was already added
                // first.
                if (op.Caption == u"Очистка временных полей.."_s)
                    continue;
                // The former restore step reset only detaillist_id: "UPDATE detail SET
                // detaillist_id = NULL, tmp_translate_id = NULL WHERE detaillist_id = 5" loses its
                // second assignment.
                if (op.Caption == u"Восстановление detaillist_id..."_s)
                    op.Sql.remove(u", tmp_translate_id = NULL"_s);
                // The in-place upsert becomes the former REPLACE built by FormerRewrite.
                if (op.Caption == u"Обновление из номенклатуры..."_s)
                    op.Sql = FormerRewrite(op.Sql);
                if (op.Caption == u"Создание выборки из номенклатуры..."_s) {
                    // Guards the text the replacement below looks for; if the snapshot statement
                    // changed shape, the replace would match nothing and the two runs would both
                    // use the current snapshot.
                    QVERIFY(op.Sql.contains(u" IGNORE SELECT d.detail_id, d.code, d.prd_id "_s));
                    // Drops the primary key and takes DISTINCT d.*, so the snapshot holds every
                    // column of detail that FormerRewrite's dtt.column copies read.
                    op.Sql.replace(u"PRIMARY KEY (detail_id), "_s, QString())
                        .replace(u" IGNORE SELECT d.detail_id, d.code, d.prd_id "_s, u" SELECT DISTINCT d.* "_s);
                }
            }
            ops.Add(op);
        }
        // Runs the edited ops in order on conn_ inside the open transaction.
        ops.Run(conn_);
        conn_.Commit();
        conn_.Execute(u"DROP TABLE "_s + list.GetTempTableName());
    }

    // "INSERT INTO detail (detail_id, C) SELECT ... FROM ... ON DUPLICATE KEY UPDATE ..." as the
    // REPLACE it was: every other column of detail taken from the snapshot.
    static QString FormerRewrite(const QString& sql)
    {
        // The first '(' and ')' must bound the INSERT's column list, and " FROM " and " ON
        // DUPLICATE KEY UPDATE" must each occur, or the slices below are wrong.
        const qsizetype open = sql.indexOf(u'('), close = sql.indexOf(u')');
        const qsizetype from = sql.indexOf(u" FROM "_s), update = sql.indexOf(u" ON DUPLICATE KEY UPDATE"_s);
        // For the statement in statements this gives detail_id, detaillist_id, code, prd_id, name,
        // weight, tmp_translate_id.
        const QStringList mapped = sql.mid(open + 1, close - open - 1).split(u", "_s);
        QString columns, values;
        // The columns of detail besides detail_id. With the list above, volume, code_src and
        // univers_id are missing, so ", volume, code_src, univers_id" and ", dtt.volume,
        // dtt.code_src, dtt.univers_id" are built.
        for (const QString& column : {u"detaillist_id"_s, u"code"_s, u"prd_id"_s, u"name"_s, u"weight"_s, u"volume"_s,
                                      u"code_src"_s, u"univers_id"_s, u"tmp_translate_id"_s}) {
            if (!mapped.contains(column)) {
                columns += u", "_s + column;
                values += u", dtt."_s + column;
            }
        }
        // Joins "REPLACE INTO detail (" + mapped + extra columns + ")" + the SELECT list + the dtt
        // values + the FROM and joins up to, but not including, the ON DUPLICATE KEY UPDATE tail,
        // which is dropped.
        return u"REPLACE INTO detail ("_s + mapped.join(u", "_s) + columns + u")"_s + sql.mid(close + 1, from - close - 1) +
               values + sql.mid(from, update - from);
    }

    // A new session of the list with the rows in its work table.
    void StartUpload(TListData& list, const QList<QStringList>& rows)
    {
        // Reads the mapping from the record, then takes a new session id before the work table is
        // created and filled.
        list.LoadSettings();
        list.SessionId = ++session_;
        list.CreateTempTable(conn_);
        Upload(list, rows);
    }


private Q_SLOTS:
    void initTestCase()
    {
        // Logs into the temporary directory, which is removed together with dir_.
        SetLogFileName(dir_.filePath(u"velmar.log"_s));
        db_ = std::make_unique<TestDatabase>();
        conn_.Open(db_->connectionString());
        // Points the session's shop database at the test database; cleanupTestCase clears it
        // again.
        DbSession().IM_Base = db_->shopDatabase();
    }
    void cleanupTestCase()
    {
        // Teardown runs in reverse order of setup: session base, log, connection, then the
        // database itself.
        DbSession().IM_Base.clear();
        SetLogFileName(QString());
        conn_.Close();
        db_.reset();
    }
    void init()
    {
        // Every test starts from the two seeded producers and update mode 0 unless it sets another
        // mode.
        Seed();
        Config().DetaliUpdateMode = 0;
    }
    void cleanup()
    {
        Config().DetaliUpdateMode = 0;
        // Turning autocommit back on lets the next test's setup statements commit by themselves.
        conn_.Execute(u"SET AUTOCOMMIT=1"_s);  // the runs leave it off
    }

    // Ten rows, three of them known parts (one of another list); a fourth part of the list
    // is not in the file.
    void updateModes_data()
    {
        // The update mode to run and the expected Parts() rows.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("parts");
        // The seven new file parts A1 to A7, added to list 5 in modes 0 and 2.
        const QStringList added{u"A1|MAHLE|new A1|5"_s, u"A2|MAHLE|new A2|5"_s, u"A3|MAHLE|new A3|5"_s,
                                u"A4|MAHLE|new A4|5"_s, u"A5|MAHLE|new A5|5"_s, u"A6|MAHLE|new A6|5"_s,
                                u"A7|MAHLE|new A7|5"_s};
        // Known parts rewritten by the file. The rows spell them "OC-90" and "OC 91", yet they
        // land on the stored OC90 and OC91, and OC92 moves from list 77 to list 5.
        const QStringList rewritten{u"OC90|MAHLE|new OC90|5"_s, u"OC91|MAHLE|new OC91|5"_s, u"OC92|MAHLE|new OC92|5"_s};
        // Mode 2 leaves known parts as stored, OC92 still in list 77.
        const QStringList kept{u"OC90|MAHLE|old|5"_s, u"OC91|MAHLE|old|5"_s, u"OC92|MAHLE|old|77"_s};
        // Mode 0: GONE, which is not in the file, still has list id 5.
        QTest::newRow("0 all") << 0 << added + QStringList{u"GONE|MAHLE|old|5"_s} + rewritten;
        // Mode 1 adds no new part, and GONE loses its list id ("-").
        QTest::newRow("1 only known") << 1 << QStringList{u"GONE|MAHLE|old|-"_s} + rewritten;
        QTest::newRow("2 only new") << 2 << added + QStringList{u"GONE|MAHLE|old|5"_s} + kept;
    }
    void updateModes()
    {
        // Fetches the update mode and the expected Parts() rows for this data row.
        QFETCH(int, mode);
        QFETCH(QStringList, parts);
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_name = 'NAME'"_s);
        conn_.Execute(u"INSERT INTO detail (detail_id, detaillist_id, code, prd_id, name) VALUES"
                      " (101, 5, 'OC90', 1, 'old'), (102, 5, 'OC91', 1, 'old'), (103, 77, 'OC92', 1, 'old'),"
                      " (104, 5, 'GONE', 1, 'old')"_s);
        QList<QStringList> rows;
        // Ten file rows; the first three spell known codes with a hyphen, a space, or exactly as
        // stored.
        for (const QString& code : {u"OC-90"_s, u"OC 91"_s, u"OC92"_s, u"A1"_s, u"A2"_s, u"A3"_s, u"A4"_s, u"A5"_s,
                                    u"A6"_s, u"A7"_s})
            rows << Row(code, u"MAHLE"_s, u"new "_s + QString(code).remove(u'-').remove(u' '));
        // Set before the load, because the load reads DetaliUpdateMode when it builds its
        // statements.
        Config().DetaliUpdateMode = mode;
        Load(rows);
        // Compares the whole table, so extra, missing or moved parts all fail here.
        QCOMPARE(Parts(), parts);
        // Known parts keep their ids.
        QCOMPARE(Value(u"SELECT GROUP_CONCAT(detail_id ORDER BY code) FROM detail WHERE code LIKE 'OC%'"_s),
                 u"101,102,103"_s);
    }

    // The snapshot keeps a part named twice once by its key, known parts are rewritten in
    // place and the list's row numbers are cleared only where no row sets them: the tables end
    // exactly as with the list cleared first, a DISTINCT snapshot and the REPLACE that deletes
    // and re-inserts them, for every update mode and way to the producer, over a first load
    // and a reload of a changed file that names parts twice (by a synonym, in another case,
    // in another spelling), leaves parts of the list out and columns unmapped.
    void rewriteInPlace_data()
    {
        // Update mode, the producer part of the list settings, and whether a translation column
        // and language are mapped.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("producer");
        QTest::addColumn<bool>("translated");
        // Each entry is a SET fragment: the producer from the file, the constant prd_id 1, or the
        // constant 2 with UseOEM 1, 2 or 3 making a look-up by part code.
        const QList<std::pair<const char*, QString>> producers{
            {"from the file", u"col_producer = 'BRAND'"_s},
            {"a constant", u"for_producer = 1, prd_id = 1"_s},
            {"OEM look-up", u"for_producer = 1, prd_id = 2, UseOEM = 1"_s},
            {"other look-up", u"for_producer = 1, prd_id = 2, UseOEM = 2"_s},
            {"any look-up", u"for_producer = 1, prd_id = 2, UseOEM = 3"_s}};
        // 3 modes × 5 producer settings × 2 translation choices give 30 data rows.
        for (int mode : {0, 1, 2})
            for (const auto& [name, producer] : producers)
                for (bool translated : {false, true})
                    QTest::addRow("mode %d, producer %s%s", mode, name, translated ? ", translated" : "")
                        << mode << producer << translated;
    }
    void rewriteInPlace()
    {
        // Fetches the mode, producer settings and translation choice of the data row.
        QFETCH(int, mode);
        QFETCH(QString, producer);
        QFETCH(bool, translated);
        // The first file is a plain load. The second names OC90 three ways (OC-90, oc90 under the
        // KNECHT synonym), has A2 twice, a KNECHT row for A1, an unknown producer and a row
        // without a code.
        const QList<QList<QStringList>> files{
            {Row(u"OC90"_s, u"MAHLE"_s, u"first"_s, u"1"_s, u"1"_s, u"t1"_s),
             Row(u"OC91"_s, u"MAHLE"_s, u"n91"_s, u"2"_s, u"2"_s, u"t91"_s),
             Row(u"A1"_s, u"MAHLE"_s, u"a1"_s, {}, {}, u"ta1"_s)},
            {Row(u"OC-90"_s, u"MAHLE"_s, u"again"_s, u"3"_s, u"3"_s, u"t2"_s),
             Row(u"oc90"_s, u"KNECHT"_s, u"by synonym"_s, u"4"_s, u"4"_s, u"t3"_s),
             Row(u"OC92"_s, u"MAHLE"_s, u"n92"_s, {}, {}, u"t92"_s), Row(u"W1"_s, u"BOSCH"_s, u"w1"_s, {}, {}, u"tw1"_s),
             Row(u"A1"_s, u"KNECHT"_s, u"a1 b"_s, u"5"_s, {}, u"ta1 b"_s),
             Row(u"A2"_s, u"NEWBRAND"_s, u"a2"_s, {}, {}, u"ta2"_s), Row(u"A2"_s, u"NEWBRAND"_s, u"a2 b"_s),
             Row(QString(), u"MAHLE"_s, u"no code"_s)}};
        // Collects the Tables() snapshot of each pass: former statements at index 0, current ones
        // at index 1.
        QList<QStringList> ends;
        // Each pass reseeds and builds the same starting data, so only the statements differ.
        for (bool former : {true, false}) {
            Seed();
            AddList(u"col_detail_code = 'CODE', col_detail_name = 'NAME', col_detail_weight = 'WEIGHT', "_s +
                    (translated ? u"col_translate = 'TRANS', for_lng_id = 1, lng_id = 'en', "_s : QString()) +
                    producer);
            // Part 101 of the list carries values in unmapped columns; OC92 exists for both
            // producers in list 77, W1 is an OEM part and GONE is a list part absent from both
            // files.
            conn_.Execute(u"INSERT INTO detail (detail_id, detaillist_id, code, prd_id, name, volume, code_src,"
                          " univers_id, tmp_translate_id) VALUES (101, 5, 'OC90', 1, 'old', 1, 'OC 90', 1, 7),"
                          " (102, 77, 'OC92', 1, 'other list', 2, 'OC 92', 0, 3), (103, 5, 'GONE', 1, 'gone', 3,"
                          " NULL, NULL, 2), (104, 77, 'W1', 2, 'oem', NULL, 'W-1', 1, NULL),"
                          " (105, 77, 'OC92', 2, 'oem', NULL, NULL, NULL, NULL)"_s);
            // 101 has an 'en' translation the load may replace and a 'de' one it must keep.
            conn_.Execute(u"INSERT INTO detail_names_lng (detail_id, detail_name, lng) VALUES (101, 'old', 'en'),"
                          " (101, 'alt', 'de'), (103, 'gone', 'en')"_s);
            Config().DetaliUpdateMode = mode;
            // Each file is its own session with a fresh record and list, as two separate loads
            // would be.
            for (const QList<QStringList>& rows : files) {
                TListRecord record;
                LoadRecord(record);
                TDetaillistData list(&record, nullptr);
                StartUpload(list, rows);
                MergeWith(list, former);
            }
            ends << Tables();
        }
        // Any difference in rows, translations, producers or the next detail id fails here.
        QCOMPARE(ends.at(1), ends.at(0));
        // The work table is read in the file's order: a part named twice ends with its last row
        // (a look-up by code finds no producer for a new part).
        if (mode != 1 && !producer.contains(u"UseOEM"_s))
            QCOMPARE(Value(u"SELECT name FROM detail WHERE code = 'A2'"_s), u"a2 b"_s);
    }

    void producersFromTheFile()
    {
        // The producer comes from the file, and only code and name are mapped.
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_name = 'NAME'"_s);
        conn_.Execute(u"INSERT INTO detail (detail_id, detaillist_id, code, prd_id, name) VALUES (101, 5, 'OC90', 1, 'old')"_s);
        // OC90 under KNECHT must rewrite MAHLE's part 101; " NEWBRAND " with spaces and "NEWBRAND"
        // must give one producer, and X3 without a producer must be dropped.
        const QList<QStringList> rows{Row(u"OC90"_s, u"KNECHT"_s, u"by synonym"_s),
                                      Row(u"OC95"_s, u"KNECHT"_s, u"new by synonym"_s),
                                      Row(u"X1"_s, u" NEWBRAND "_s, u"n1"_s), Row(u"X2"_s, u"NEWBRAND"_s, u"n2"_s),
                                      Row(u"X3"_s, u""_s, u"no producer"_s)};
        // A single ordinary load with the default update mode 0.
        Load(rows);
        // OC95 is new yet lands under MAHLE through the KNECHT name; X3 is absent.
        QCOMPARE(Parts(), (QStringList{u"OC90|MAHLE|by synonym|5"_s, u"OC95|MAHLE|new by synonym|5"_s,
                                       u"X1|NEWBRAND|n1|5"_s, u"X2|NEWBRAND|n2|5"_s}));
        // OC90 keeps id 101, so it was rewritten in place and not re-inserted.
        QCOMPARE(Value(u"SELECT detail_id FROM detail WHERE code = 'OC90'"_s), u"101"_s);
        // The producer the load created is marked new.
        QCOMPARE(Rows(u"SELECT prd_name, isnew FROM producers ORDER BY prd_id"_s),
                 (QStringList{u"MAHLE|0"_s, u"BOSCH|0"_s, u"NEWBRAND|1"_s}));
        // The created producer's own name was added to producer_names exactly once.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM producer_names pn JOIN producers p USING (prd_id)"
                       " WHERE pn.name = 'NEWBRAND' AND p.prd_name = 'NEWBRAND'"_s),
                 u"1"_s);

        // The next load resets the mark and finds the producer by its name.
        Load(rows);
        // NEWBRAND is found again by name on the second load, so no duplicate producer appears.
        QCOMPARE(Rows(u"SELECT prd_name, isnew FROM producers ORDER BY prd_id"_s),
                 (QStringList{u"MAHLE|0"_s, u"BOSCH|0"_s, u"NEWBRAND|0"_s}));
        // The reload rewrites the same four parts and adds none.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM detail"_s), u"4"_s);
    }

    // The two producers the load creates are offered; the chosen pair is folded inside the
    // load, before the parts are merged, so its parts land under the target.
    void newProducersMergedInsideTheLoad()
    {
        // The producer comes from the file, so unknown brands become new producers.
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_name = 'NAME'"_s);
        PickingChooser chooser;
        // Fold the new producer BOSH into the seeded BOSCH.
        chooser.wanted = {{u"BOSH"_s, u"BOSCH"_s}};
        // With chooser_ set, Merge installs the producer-merge hook for this load.
        chooser_ = &chooser;
        Load({Row(u"OC90"_s, u"BOSH"_s, u"n1"_s), Row(u"OC91"_s, u"BOSH"_s, u"n2"_s),
              Row(u"X1"_s, u"NEWBRAND"_s, u"n3"_s)});
        // The chooser is a local that dies with this test, and the same object runs the next test,
        // so the pointer is reset.
        chooser_ = nullptr;

        // The chooser was offered lists built for a running load.
        QVERIFY(chooser.offered.LoadMode);
        // Only the producers this load created are offered as superfluous.
        QCOMPARE(Names(chooser.offered.Lishnie), (QStringList{u"BOSH"_s, u"NEWBRAND"_s}));
        // The target list as offered, compared in this exact order.
        QCOMPARE(Names(chooser.offered.Skemslit), (QStringList{u"BOSCH"_s, u"BOSH"_s, u"NEWBRAND"_s}));
        // Both BOSH rows land under BOSCH; NEWBRAND stays a producer of its own.
        QCOMPARE(Parts(), (QStringList{u"OC90|BOSCH|n1|5"_s, u"OC91|BOSCH|n2|5"_s, u"X1|NEWBRAND|n3|5"_s}));
        // The BOSH producer row is gone after the fold.
        QCOMPARE(Rows(u"SELECT prd_name FROM producers ORDER BY prd_id"_s),
                 (QStringList{u"MAHLE"_s, u"BOSCH"_s, u"NEWBRAND"_s}));
        // BOSH stays on as a name of BOSCH, so later loads resolve it there.
        QCOMPARE(Rows(u"SELECT p.prd_name FROM producer_names pn JOIN producers p USING (prd_id) WHERE pn.name = 'BOSH'"_s),
                 QStringList{u"BOSCH"_s});
    }

    // Another load on another connection drops its snapshot while this one merges: each
    // load has a snapshot of its own, so this one still rewrites its known part in place.
    void snapshotsOfLoadsAtTheSameTime()
    {
        // A single known part that this load must rewrite in place.
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_name = 'NAME'"_s);
        conn_.Execute(u"INSERT INTO detail (detail_id, detaillist_id, code, prd_id, name) VALUES (101, 5, 'OC90', 1, 'old')"_s);
        TListRecord record;
        LoadRecord(record);
        // The same list set-up as Load, but its ops are run by hand below.
        TDetaillistData list(&record, nullptr);
        StartUpload(list, {Row(u"OC90"_s, u"MAHLE"_s, u"new"_s), Row(u"A1"_s, u"MAHLE"_s, u"a1"_s)});
        // Builds the ops without running them, so a second connection can act between two of them.
        list.PrepareServOps();

        // A second connection stands in for another load running at the same time.
        TDbConnection other;
        other.Open(db_->connectionString());
        // The ops run on conn_ inside one transaction, as in a real merge.
        conn_.BeginTransaction();
        // Runs each op, but skips the producer-merge step, since no chooser is involved.
        for (qsizetype i = 0; i < list.ServOps.Count(); ++i) {
            const TServOp& op = list.ServOps.Item(i);
            // Execute runs one op on the given connection.
            if (op.Kind != TServOp::MergeProducers)
                op.Execute(conn_);
            if (op.Caption == u"Создание выборки из номенклатуры..."_s)
                other.Execute(list.ServOps.Item(i - 1).Sql);  // the other load starts its snapshot
        }
        // Commits the merge on conn_, after the other connection's drop has already run.
        conn_.Commit();
        // Removes this session's work table, as a closed session does.
        conn_.Execute(u"DROP TABLE "_s + list.GetTempTableName());
        // Still id 101 with the new name: the snapshot survived the other drop.
        QCOMPARE(Rows(u"SELECT detail_id, code, name FROM detail WHERE code = 'OC90'"_s), QStringList{u"101|OC90|new"_s});
        QCOMPARE(Parts(), (QStringList{u"A1|MAHLE|a1|5"_s, u"OC90|MAHLE|new|5"_s}));
    }

    void unmappedColumnsKeepStoredValues()
    {
        // Only code, producer and volume are mapped; name and weight cells in the file are
        // ignored.
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_volume = 'VOLUME'"_s);
        // Part 101 of list 77 with values in every column the file does not map.
        conn_.Execute(u"INSERT INTO detail (detail_id, detaillist_id, code, prd_id, name, weight, volume, code_src,"
                      " univers_id) VALUES (101, 77, 'OC90', 1, 'Фильтр масляный', 0.5, 1, 'OC 90', 1)"_s);
        // "2,5" uses a decimal comma; the second row is a new part with nothing but code and
        // producer.
        Load({Row(u"OC90"_s, u"MAHLE"_s, u"ignored"_s, u"9"_s, u"2,5"_s), Row(u"OC99"_s, u"MAHLE"_s)});
        // 101 moves to list 5 and changes only volume, to 2.5; the new OC99 gets the next id 102
        // and NULL in every column the file did not fill.
        QCOMPARE(Rows(u"SELECT detail_id, detaillist_id, code, name, weight, volume, code_src, univers_id FROM detail"
                      " ORDER BY code"_s),
                 (QStringList{u"101|5|OC90|Фильтр масляный|0.5|2.5|OC 90|1"_s,
                              u"102|5|OC99|-|-|-|-|-"_s}));
    }

    // The list's weight_units value, the file cell, and the weight stored in detail.
    void weightUnits_data()
    {
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("stored");
        // The cell is divided by the unit: 1500 / 1000 = 1.5.
        QTest::newRow("grams") << u"1000"_s << u"1500"_s << u"1.5"_s;
        // Spaces are dropped and the comma read as a point: 1234.5678 / 1000 = 1.2345678, stored
        // rounded to 1.235.
        QTest::newRow("grams, rounded") << u"1000"_s << u"1 234,5678"_s << u"1.235"_s;
        // With unit 1, "2,5" is stored as 2.5.
        QTest::newRow("kilograms") << u"1"_s << u"2,5"_s << u"2.5"_s;
        // Without a unit the value is stored undivided.
        QTest::newRow("no unit") << u"NULL"_s << u"1500"_s << u"1500"_s;
        // A zero unit is treated like no unit, with no division.
        QTest::newRow("zero unit") << u"0"_s << u"1500"_s << u"1500"_s;
    }
    // One part with one weight cell per data row; the test checks only the stored weight.
    void weightUnits()
    {
        QFETCH(QString, units);
        QFETCH(QString, cell);
        QFETCH(QString, stored);
        // units is appended unquoted, so "NULL" sets the column to SQL NULL.
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_weight = 'WEIGHT', weight_units = "_s +
                units);
        Load({Row(u"OC90"_s, u"MAHLE"_s, QString(), cell)});
        QCOMPARE(Value(u"SELECT weight FROM detail"_s), stored);
    }

    // Each row's translation reaches the part that row produced, also when the upload was
    // resumed in between and when the list is loaded again in another order.
    void translations()
    {
        // The language comes from the constant 'en' through for_lng_id.
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_translate = 'TRANS', for_lng_id = 1, lng_id = 'en'"_s);
        // OC90 exists in another list, so the load rewrites it and its translation.
        conn_.Execute(u"INSERT INTO detail (detail_id, detaillist_id, code, prd_id) VALUES (101, 77, 'OC90', 1)"_s);
        // 'de' is outside this load's language and must survive both loads.
        conn_.Execute(u"INSERT INTO detail_names_lng (detail_id, detail_name, lng) VALUES (101, 'old', 'en'), (101, 'altes', 'de')"_s);

        // One record serves both the resumed upload and the later Load.
        TListRecord record;
        LoadRecord(record);
        {
            // Scoped, so this first list is destroyed before the second load.
            TDetaillistData list(&record, nullptr);
            // The first part of the upload: two rows, one of them the known OC90.
            StartUpload(list, {Row(u"B1"_s, u"BOSCH"_s, {}, {}, {}, u"Brake pad"_s),
                               Row(u"OC90"_s, u"MAHLE"_s, {}, {}, {}, u"Oil filter"_s)});
            // Creating the work table again on the same session, as a resumed upload does, keeps
            // the rows already uploaded; all three rows are translated below.
            list.CreateTempTable(conn_);  // the upload resumed
            // The rest of the upload goes into the same session table as the first two rows.
            Upload(list, {Row(u"A1"_s, u"MAHLE"_s, {}, {}, {}, u"Air filter"_s)});
            Merge(list);
        }
        const QString translations = u"SELECT d.code, n.lng, n.detail_name FROM detail_names_lng n"
                                     " JOIN detail d ON d.detail_id = n.detail_id ORDER BY d.code, n.lng"_s;
        // Each part gets the translation of its own row, the new 'en' replaces the old one, and
        // 'de' stays.
        QCOMPARE(Rows(translations), (QStringList{u"A1|en|Air filter"_s, u"B1|en|Brake pad"_s, u"OC90|de|altes"_s,
                                                  u"OC90|en|Oil filter"_s}));

        // A reload in reverse order: each translation still follows its own part's row, not its
        // row's position.
        Load({Row(u"OC90"_s, u"MAHLE"_s, {}, {}, {}, u"Oil filter 2"_s),
              Row(u"B1"_s, u"BOSCH"_s, {}, {}, {}, u"Brake pad 2"_s)});
        QCOMPARE(Rows(translations), (QStringList{u"A1|en|Air filter"_s, u"B1|en|Brake pad 2"_s, u"OC90|de|altes"_s,
                                                  u"OC90|en|Oil filter 2"_s}));
    }

    void translationNeedsLanguage()
    {
        // The translation column is mapped but no language is given.
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_translate = 'TRANS'"_s);
        // The row still loads; only its translation is skipped.
        Load({Row(u"OC90"_s, u"MAHLE"_s, {}, {}, {}, u"Oil filter"_s)});
        // The part loads without a name, since no name column is mapped.
        QCOMPARE(Parts(), QStringList{u"OC90|MAHLE|-|5"_s});
        // Without a language, no translation row is written.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM detail_names_lng"_s), u"0"_s);
    }

    // The producer's own part is rewritten, the same code of another producer is left alone.
    void constantProducer_data()
    {
        // The update mode and the expected rows, univers_id included.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("parts");
        // Mode 0: BOSCH's X1 (101) is rewritten and gets univers 1, MAHLE's X1 in list 77 is
        // untouched, and X2 is added under BOSCH.
        QTest::newRow("0 all") << 0
                               << QStringList{u"X1|BOSCH|new X1|5|1"_s, u"X1|MAHLE|mahle|77|-"_s,
                                              u"X2|BOSCH|new X2|5|1"_s};
        // Mode 1 rewrites only the known X1 and adds no X2.
        QTest::newRow("1 only known") << 1 << QStringList{u"X1|BOSCH|new X1|5|1"_s, u"X1|MAHLE|mahle|77|-"_s};
        // Mode 2 leaves the known X1 as stored and adds X2.
        QTest::newRow("2 only new") << 2
                                    << QStringList{u"X1|BOSCH|old|5|-"_s, u"X1|MAHLE|mahle|77|-"_s,
                                                   u"X2|BOSCH|new X2|5|1"_s};
    }
    // The producer is the constant prd_id 2 (BOSCH) for every row, whatever the file's producer
    // cell says.
    void constantProducer()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, parts);
        // The producer and universality are constants, and the file maps only code and name.
        AddList(u"col_detail_code = 'CODE', col_detail_name = 'NAME', for_producer = 1, prd_id = 2,"
                " for_univers_id = 1, univers_id = 1"_s);
        // X1 exists for both producers: BOSCH in this list and MAHLE in list 77.
        conn_.Execute(u"INSERT INTO detail (detail_id, detaillist_id, code, prd_id, name) VALUES"
                      " (101, 5, 'X1', 2, 'old'), (102, 77, 'X1', 1, 'mahle')"_s);
        // The mode must be set before the load builds its statements.
        Config().DetaliUpdateMode = mode;
        // The producer cells "ignored" and empty have no effect, since the producer is a constant.
        Load({Row(u"X1"_s, u"ignored"_s, u"new X1"_s), Row(u"X2"_s, QString(), u"new X2"_s)});
        // Joins producers directly, since every part here has a producer.
        QCOMPARE(Rows(u"SELECT d.code, p.prd_name, d.name, d.detaillist_id, d.univers_id FROM detail d"
                      " JOIN producers p ON p.prd_id = d.prd_id ORDER BY d.code, p.prd_name"_s),
                 parts);
        // BOSCH's X1 keeps id 101 in every mode.
        QCOMPARE(Value(u"SELECT detail_id FROM detail WHERE code = 'X1' AND prd_id = 2"_s), u"101"_s);
        // No producer is created from the producer cells.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM producers"_s), u"2"_s);
    }

    // The producer is the one that has a part with the row's code, among those the mode admits.
    void producerLookup_data()
    {
        // The UseOEM value of the list and the expected Parts() rows.
        QTest::addColumn<int>("oemMode");
        QTest::addColumn<QStringList>("parts");
        // With any producer admitted, both known codes are found and rewritten in list 5.
        const QStringList found{u"OC90|MAHLE|new|5"_s, u"W1|BOSCH|new W1|5"_s};
        // Only OEM producers are searched: W1 is BOSCH's part and is rewritten, OC90 of MAHLE is
        // left in list 77, and ZZ9, which no producer makes, is dropped.
        QTest::newRow("1 OEM producers") << 1 << QStringList{u"OC90|MAHLE|old|77"_s, u"W1|BOSCH|new W1|5"_s};
        // Only non-OEM producers are searched, so the outcome is the reverse of the OEM case.
        QTest::newRow("2 other producers") << 2 << QStringList{u"OC90|MAHLE|new|5"_s, u"W1|BOSCH|old|77"_s};
        QTest::newRow("3 any producer") << 3 << found;
    }
    // The producer comes from the look-up by part code, never from the file.
    void producerLookup()
    {
        QFETCH(int, oemMode);
        QFETCH(QStringList, parts);
        // Constant prd_id 2 with UseOEM switches from a fixed producer to looking the producer up
        // by part code.
        AddList(u"col_detail_code = 'CODE', col_detail_name = 'NAME', for_producer = 1, prd_id = 2, UseOEM = "_s +
                QString::number(oemMode));
        // Known parts: OC90 made by MAHLE and W1 made by the OEM producer BOSCH.
        conn_.Execute(u"INSERT INTO detail (detail_id, detaillist_id, code, prd_id, name) VALUES"
                      " (101, 77, 'OC90', 1, 'old'), (102, 77, 'W1', 2, 'old')"_s);
        // Empty producer cells; the look-up alone decides each row's producer.
        Load({Row(u"OC90"_s, QString(), u"new"_s), Row(u"W1"_s, QString(), u"new W1"_s),
              Row(u"ZZ9"_s, QString(), u"nobody makes it"_s)});
        // ZZ9 is absent in every mode, because no producer was found for it.
        QCOMPARE(Parts(), parts);
    }

    // Quotes and backslashes of cells and constants stay data: stored as the file value rule
    // says (an apostrophe becomes a double quote), found again by the next load.
    void hostileValues()
    {
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_detail_name = 'NAME', col_translate = 'TRANS',"
                " for_lng_id = 1, lng_id = 'e''n\\\\'"_s);
        // Quotes, backslashes and SQL fragments in the code, producer, name and translation cells.
        const QList<QStringList> rows{Row(u"O'C\\90"_s, u"B'\\R'; DROP TABLE detail; --"_s,
                                          u"it's \\'; DELETE FROM detail; -- \\"_s, {}, {}, u"\\\\x' OR '1'='1"_s)};
        // The load must store these cells as data and run no fragment of them.
        Load(rows);
        // In cells an apostrophe becomes a double quote and backslashes stay; the code loses its
        // apostrophe and backslash and becomes OC90. The language, a constant, keeps its
        // apostrophe.
        QCOMPARE(Rows(u"SELECT d.code, p.prd_name, d.name, n.lng, n.detail_name FROM detail d"
                      " JOIN producers p ON p.prd_id = d.prd_id JOIN detail_names_lng n ON n.detail_id = d.detail_id"_s),
                 QStringList{u"OC90|B\"\\R\"; DROP TABLE detail; --|it\"s \\\"; DELETE FROM detail; -- \\|e'n\\|"
                             u"\\\\x\" OR \"1\"=\"1"_s});
        // A second load must find the stored producer and part from the same cells.
        Load(rows);
        // MAHLE, BOSCH and the one producer made from the hostile name; the second load created no
        // other.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM producers"_s), u"3"_s);
        // The part was found again and not added twice.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM detail"_s), u"1"_s);
    }

    // The kinds built on this one only add the parts they name, for no nomenclature list.
    void otherKindsOnlyAddParts()
    {
        // The record row of the other kind's table, id 5.
        conn_.Execute(u"INSERT INTO provider_article_lists (prl_id, name) VALUES (5, 'Артикулы')"_s);
        // A known OC90 in nomenclature list 77.
        conn_.Execute(u"INSERT INTO detail (detail_id, detaillist_id, code, prd_id, name) VALUES (101, 77, 'OC90', 1, 'old')"_s);
        TListRecord record;
        // No display query here; only the table, its key column and the id are given.
        record.Load(conn_, u"provider_article_lists"_s, u"prl_id"_s, 5);
        // OtherKind changes only the table and class name on top of TDetaillistData.
        OtherKind list(&record, nullptr);
        // There is no detaillist mapping to load, so the file columns are set on the column roles
        // directly.
        list.Columns.FindByRole(3, 0)->FileColumn = u"CODE"_s;
        list.Columns.FindByRole(4, 0)->FileColumn = u"BRAND"_s;
        // List and session ids are set by hand, as LoadSettings is not called.
        list.ListId = 5;
        list.SessionId = ++session_;
        list.CreateTempTable(conn_);
        Upload(list, {Row(u"OC90"_s, u"MAHLE"_s), Row(u"OC91"_s, u"MAHLE"_s)});
        // Merge with the default hooks and no merge page.
        Merge(list);
        // The known OC90 keeps its list 77 and name; OC91 is added with no list id and no name.
        QCOMPARE(Parts(), (QStringList{u"OC90|MAHLE|old|77"_s, u"OC91|MAHLE|-|-"_s}));
    }

    // The merge statements as the server and the templates' authors know them, to the byte.
    void statements()
    {
        // An empty record; the mapping is set on Columns by hand and LoadSettings is never called.
        TListRecord record;
        TDetaillistData list(&record, nullptr);
        list.ListId = 5;
        // Session 9 names the work table upload_session_9 in every statement below.
        list.SessionId = 9;
        // The producer column is kept because the later cases switch it between file, constant and
        // look-up.
        TSelCol* producer = list.Columns.FindByRole(4, 0);
        list.Columns.FindByRole(3, 0)->FileColumn = u"F1"_s;
        producer->FileColumn = u"F2"_s;
        list.Columns.FindByTmpName(u"name"_s)->FileColumn = u"F3"_s;
        list.Columns.FindByTmpName(u"detail_weight"_s)->FileColumn = u"F4"_s;
        list.Columns.FindByTmpName(u"translate"_s)->FileColumn = u"F5"_s;
        // The language column, set to the constant 'en', which the translation statement writes
        // literally.
        TSelCol* language = list.Columns.FindByTmpName(u"tmp_translate_id"_s);
        language->UseConstant = true;
        language->ConstantId = u"en"_s;
        // Mode 1 makes the optimization step delete work rows with no known part (NOT EXISTS), so
        // the add-new step inserts nothing.
        Config().DetaliUpdateMode = 1;
        // The producer_names refresh appears twice, before and after new producers are inserted
        // from the work table.
        const QString names = u"0 Обновление имен производителей для поиска... | insert into producer_names (prd_id,"
                              " name) select p.prd_id, p.prd_name from producers p where p.prd_name not in (select"
                              " name from producer_names)"_s;
        // Four check steps with no SQL of their own.
        const QStringList checks{u"3 Проверка номенклатуры деталей... | "_s, u"4 Проверка номенклатуры деталей... | "_s,
                                 u"5 Проверка номенклатуры деталей... | "_s, u"6 Проверка номенклатуры деталей... | "_s};
        // Each entry is the op's leading number, caption and SQL joined by " | ", as
        // OperationTexts writes them.
        const QStringList expected =
            QStringList{u"1 Сброс признака новых производителей... | "_s,
                        u"0 Восстановление detaillist_id... | UPDATE detail SET detaillist_id = NULL, tmp_translate_id ="
                        " NULL WHERE detaillist_id = 5"_s,
                        u"0 Оптимизация временной таблицы Номенклатуры... | DELETE FROM upload_session_9 WHERE NOT EXISTS"
                        " (SELECT  d.* FROM detail d INNER JOIN producer_names pn ON pn.prd_id = d.prd_id  WHERE"
                        " pn.name = upload_session_9.producer AND d.code = upload_session_9.code) "_s,
                        names,
                        u"0 Обновление списка производителей... | insert into producers (prd_name) select distinct"
                        " pft.producer from upload_session_9 pft where pft.producer not in (select name from"
                        " producer_names)"_s,
                        names,
                        u"2 Обработка слияния производителей... | "_s}
                + checks
                + QStringList{
                    u"0 Удаление выборки из номенклатуры... | DROP TEMPORARY TABLE IF EXISTS detail_tmp"_s,
                    u"0 Создание выборки из номенклатуры... | CREATE TEMPORARY TABLE detail_tmp (PRIMARY KEY (detail_id), INDEX"
                    " Keydetail_tmp_code_prd_id (code, prd_id)) ENGINE=INNODB IGNORE SELECT d.detail_id, d.code,"
                    " d.prd_id FROM upload_session_9 pft INNER JOIN producer_names pn ON pn.name = pft.producer INNER"
                    " JOIN detail d ON d.code = pft.code AND d.prd_id = pn.prd_id "_s,
                    u"0 Отключение ключей... | set foreign_key_checks = 0"_s,
                    u"0 Обновление из номенклатуры... | INSERT INTO detail (detail_id, detaillist_id, code, prd_id,"
                    " name, weight, tmp_translate_id) SELECT STRAIGHT_JOIN dtt.detail_id, 5, pft.code, pn.prd_id,"
                    " pft.name, pft.detail_weight, pft.tmp_translate_id FROM upload_session_9 pft INNER JOIN"
                    " producer_names pn ON pn.name = pft.producer INNER JOIN detail_tmp dtt ON dtt.code = pft.code"
                    " AND dtt.prd_id = pn.prd_id ON DUPLICATE KEY UPDATE detail.detaillist_id ="
                    " VALUES(detaillist_id), detail.code = VALUES(code), detail.prd_id = VALUES(prd_id),"
                    " detail.name = VALUES(name), detail.weight = VALUES(weight), detail.tmp_translate_id ="
                    " VALUES(tmp_translate_id)"_s,
                    u"0 Включение ключей... | set foreign_key_checks = 1"_s,
                    u"0 Добавление новых деталей... | REPLACE INTO detail (detaillist_id, code, prd_id, name, weight,"
                    " tmp_translate_id) SELECT STRAIGHT_JOIN 5, pft.code, pn.prd_id, pft.name, pft.detail_weight,"
                    " pft.tmp_translate_id FROM upload_session_9 pft INNER JOIN producer_names pn ON pn.name ="
                    " pft.producer WHERE NOT EXISTS (SELECT * FROM detail_tmp dtt WHERE dtt.code = pft.code AND"
                    " dtt.prd_id = pn.prd_id)"_s,
                    u"0 Добавление перевода... | REPLACE INTO detail_names_lng (detail_id, detail_name, lng) SELECT"
                    " d.detail_id, pft.translate, 'en' FROM upload_session_9 pft INNER JOIN detail d ON"
                    " d.tmp_translate_id = pft.tmp_translate_id AND d.detaillist_id = 5"_s};
        // 7 leading ops + 4 checks + 7 merge ops = 18, the number AddServOps reports.
        QCOMPARE(list.AddServOps(), 18);
        // Compares every op's text exactly, order included.
        QCOMPARE(OperationTexts(list.ServOps), expected);

        // A constant producer found by part code among the OEM producers, the universality a
        // constant, only new parts.
        list.ServOps.Clear();
        // The producer moves from the file column to the constant 2 found by part code.
        producer->FileColumn.clear();
        producer->UseConstant = true;
        producer->ConstantId = u"2"_s;
        // OemMode 1 limits the look-up to producers with prd_oem = "1".
        producer->OemMode = 1;
        // The universality becomes the constant 1.
        TSelCol* univers = list.Columns.FindByTmpName(u"univers_id"_s);
        univers->UseConstant = true;
        univers->ConstantId = u"1"_s;
        // The translation language is no longer a constant.
        language->UseConstant = false;
        // Mode 2 flips the optimization to delete work rows whose part already exists for producer
        // '2'.
        Config().DetaliUpdateMode = 2;
        // Rebuilds the ops after ServOps was cleared above.
        list.AddServOps();
        // Read once for the slice checks below.
        const QStringList ops = OperationTexts(list.ServOps);
        // The optimization step now filters by the constant producer and code only, without
        // producer_names.
        QCOMPARE(ops.mid(2, 2),
                 (QStringList{u"0 Оптимизация временной таблицы Номенклатуры... | DELETE FROM upload_session_9 WHERE "
                              " EXISTS (SELECT  d.* FROM detail d WHERE d.prd_id = '2' AND d.code ="
                              " upload_session_9.code) "_s,
                              names}));
        // The same four check steps follow.
        QCOMPARE(ops.mid(4, 4), checks);
        // The universality constant is set on the work table, prd_id is looked up from the first
        // matching OEM part (LIMIT 1), and the producer name is then filled from that prd_id.
        QCOMPARE(ops.mid(8, 3),
                 (QStringList{u"0 Назначение признака универсальности... | UPDATE upload_session_9 SET univers_id ='1';"_s,
                              u"0 Поиск производителей по артикулу... | update upload_session_9 dest                 set"
                              " dest.prd_id =                                  (select d.prd_id from `detail` d       "
                              "            inner join producers pr on pr.prd_id = d.prd_id    where d.code = dest.code"
                              "                           and pr.prd_oem=\"1\"                               LIMIT 1);"
                              "                     "_s,
                              u"0 Подстановка производителей... | update upload_session_9 dest                 set"
                              " dest.producer =                                  (select p.prd_name from `producers`"
                              " p                   where p.prd_id = dest.prd_id                           LIMIT 1);"
                              "                     "_s}));
        // The producer found counts as one from the file.
        QVERIFY(ops.contains(u"0 Создание выборки из номенклатуры... | CREATE TEMPORARY TABLE detail_tmp (PRIMARY KEY (detail_id), INDEX"
                             " Keydetail_tmp_code_prd_id (code, prd_id)) ENGINE=INNODB IGNORE SELECT d.detail_id, d.code, d.prd_id"
                             " FROM upload_session_9 pft INNER JOIN producer_names pn ON pn.name ="
                             " pft.producer INNER JOIN detail d ON d.code = pft.code AND d.prd_id = pn.prd_id "_s));

        // The same producer as a plain constant, every part.
        list.ServOps.Clear();
        // The same constant producer without a look-up, with no universality and in mode 0.
        producer->OemMode = 0;
        univers->UseConstant = false;
        Config().DetaliUpdateMode = 0;
        // Rebuilds the ops once more for the third configuration.
        list.AddServOps();
        // From index 7 on: the snapshot joins on the literal prd_id '2', so the rewrite and the
        // add-new steps match by code alone and write '2' as prd_id, using SQL_BIG_RESULT instead
        // of STRAIGHT_JOIN.
        QCOMPARE(OperationTexts(list.ServOps).mid(7),
                 (QStringList{
                     u"0 Удаление выборки из номенклатуры... | DROP TEMPORARY TABLE IF EXISTS detail_tmp"_s,
                     u"0 Создание выборки из номенклатуры... | CREATE TEMPORARY TABLE detail_tmp (PRIMARY KEY (detail_id), INDEX"
                     " Keydetail_tmp_code_prd_id (code, prd_id)) ENGINE=INNODB IGNORE SELECT d.detail_id, d.code,"
                     " d.prd_id FROM detail d INNER JOIN upload_session_9 pft ON pft.code = d.code AND d.prd_id = '2'"_s,
                     u"0 Отключение ключей... | set foreign_key_checks = 0"_s,
                     u"0 Обновление из номенклатуры... | INSERT INTO detail (detail_id, detaillist_id, code, prd_id,"
                     " name, weight) SELECT SQL_BIG_RESULT dtt.detail_id, 5 detaillist_id, pft.code, '2' prd_id,"
                     " pft.name, pft.detail_weight FROM upload_session_9 pft INNER JOIN detail_tmp dtt ON dtt.code ="
                     " pft.code ON DUPLICATE KEY UPDATE detail.detaillist_id = VALUES(detaillist_id), detail.code ="
                     " VALUES(code), detail.prd_id = VALUES(prd_id), detail.name = VALUES(name), detail.weight ="
                     " VALUES(weight)"_s,
                     u"0 Включение ключей... | set foreign_key_checks = 1"_s,
                     u"0 Добавление новых деталей... | REPLACE INTO detail (detaillist_id, code, prd_id, name, weight)"
                     " SELECT SQL_BIG_RESULT 5 detaillist_id, pft.code, '2' prd_id, pft.name, pft.detail_weight FROM"
                     " upload_session_9 pft WHERE NOT EXISTS (SELECT * FROM detail_tmp dtt WHERE dtt.code ="
                     " pft.code)"_s}));
    }
};

// A main without a GUI application; the moc include below is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDetaillistData)
#include "tst_detaillistdata.moc"
