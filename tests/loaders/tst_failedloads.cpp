// A load that fails at any step of its merge, or that the operator cancels at the end,
// leaves every table of both databases as it was; the next load finishes the same list.
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/config.h"
#include "columns/listrecord.h"
#include "db/dbsession.h"
#include "loaders/crosslistdata.h"
#include "loaders/detaillistdata.h"
#include "loaders/listkinds.h"
#include "loaders/replacelistdata.h"
#include "loading/loadjob.h"
#include "loading/progressview.h"
#include "loading/sessionhelper.h"
#include "failedloadfixture.h"
#include "recordingprompts.h"
#include "testdatabase.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::RecordingPrompts;
using velmar::test::TestDatabase;
using namespace velmar::test;

namespace {

// The list table of each kind of the tests, with the columns its load does not touch.
struct TKindCase {
    TListKindId id;
    QString table;
    QString idColumn;
    // Spliced verbatim into the CRC32 query of State(), so it must be a valid comma-separated
    // column list of the table. Outcome columns such as load_comment stay out, so a failed or
    // cancelled load may change them without State() differing.
    QString fixedColumns;
};

// Maps a data-row name to its case. Any name other than "cross" or "replacement" falls back to the
// nomenclature list, and the default of kind_ and cleanup() rely on that. The replacement case
// leaves loaded_file_date out of its fixed columns; the other two include it.
TKindCase KindCase(const QString& name)
{
    if (name == u"cross"_s)
        return {TListKindId::Cross, u"crosslist"_s, u"crosslist_id"_s,
                u"crosslist_id, name, datafile_id, tablename, col_detail_code, col_producer, refresh_date, "
                "loaded_file_date"_s};
    if (name == u"replacement"_s)
        return {TListKindId::Replacement, u"replacelist"_s, u"replacelist_id"_s,
                u"replacelist_id, name, datafile_id, tablename, col_detail_code, col_producer, refresh_date"_s};
    return {TListKindId::Nomenclature, u"detaillist"_s, u"detaillist_id"_s,
            u"detaillist_id, name, datafile_id, tablename, col_detail_code, col_producer, refresh_date, "
            "loaded_file_date"_s};
}

}  // namespace

// Runs real TLoadJob loads through session_ against a TestDatabase, while check_ is a second
// connection used only to seed and read tables. Each failure step sets FailPoint::FailAt and reads
// FailPoint::Operations after a clean load.
class TestFailedLoads : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Created in initTestCase before check_ and session_ use it, and destroyed after both in
    // cleanupTestCase.
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<TDbSession> session_;
    // Separate connection for seeding and checking, kept apart from the loader's session_.
    TDbConnection check_;
    QString file_;
    QString crossFile_;
    QString replaceFile_;
    // Chooses the table used by State(), Seed() and Load(). A test that changes it relies on
    // cleanup() to restore the nomenclature case.
    TKindCase kind_ = KindCase(u"nomenclature"_s);

    // Returns the query's value, or "<null>" when there is none, so a check such as == "1" fails
    // visibly instead of comparing an empty string.
    QString Value(const QString& sql) { return check_.QueryValue(sql).value_or(u"<null>"_s); }

    // Every table of both databases as CHECKSUM TABLE sees it. Left out: the upload sessions
    // and their work tables, which record the load by design, and the list's outcome columns.
    QMap<QString, QString> State()
    {
        QMap<QString, QString> state = TableChecksums(check_, *db_, {kind_.table});
        // Replaces the list table's entry with a checksum of its fixed columns only. Seed() leaves
        // exactly one row (id 5) in the list table, so Value()'s single value covers it.
        state[kind_.table] = Value(u"SELECT CRC32(CONCAT_WS('|', "_s + kind_.fixedColumns + u")) FROM "_s + kind_.table);
        return state;
    }

    // The parts and the pairs as a comparable text, without the generated ids.
    QStringList Parts()
    {
        QStringList rows;
        for (const QString& pairs : {u"detail_cross"_s, u"detail_replace"_s}) {
            // Each pair table has its own list id column, crosslist_id or replacelist_id.
            const QString list = pairs == u"detail_cross"_s ? u"crosslist_id"_s : u"replacelist_id"_s;
            // Pairs are spelled with the code and producer name of both sides instead of detail
            // ids, so a resumed load that generates other ids still matches the reference. ORDER
            // BY 1 makes the order stable.
            for (TDbQuery q = check_.Query(
                     u"SELECT CONCAT_WS('|', '"_s + pairs + u"', d1.code, p1.prd_name, d2.code, p2.prd_name, x."_s + list +
                     u") FROM "_s + pairs + u" x JOIN detail d1 ON d1.detail_id = x.detail_id1 JOIN producers p1 ON "
                     "p1.prd_id = d1.prd_id JOIN detail d2 ON d2.detail_id = x.detail_id2 JOIN producers p2 ON "
                     "p2.prd_id = d2.prd_id ORDER BY 1"_s);
                 q.Next();)
                rows << q.Text(0);
        }
        // IFNULL writes '-' for a missing weight, list or translation, so the fields keep their
        // places in the text. The LEFT JOIN keeps parts that have no translation.
        for (TDbQuery q = check_.Query(
                 u"SELECT CONCAT_WS('|', d.code, p.prd_name, d.name, IFNULL(d.weight, '-'), IFNULL(d.detaillist_id, '-'), "
                 "IFNULL(n.detail_name, '-')) FROM detail d JOIN producers p ON p.prd_id = d.prd_id LEFT JOIN "
                 "detail_names_lng n ON n.detail_id = d.detail_id ORDER BY 1"_s);
             q.Next();)
            rows << q.Text(0);
        return rows;
    }

    // Known parts of the list and of another one, producers with a synonym, pairs of another
    // list; a file with known, new and changed parts, a producer nobody knows and
    // translations, or crosses or replacements of such parts. With a look-up mode the
    // producer (of a cross list: of the second pair) is the constant's, found by part code.
    void Seed(int oemMode = 0)
    {
        // Clears every table the loads touch, so each step of the failure loop starts from the
        // same data, whatever the previous resume wrote.
        for (const char* table : {"detail", "producers", "producer_names", "detail_names_lng", "detaillist", "datafile",
                                  "upload_sessions", "crosslist", "replacelist", "detail_cross", "detail_replace"})
            check_.Execute(u"DELETE FROM "_s + QLatin1String(table));
        // KNECHT is a second name of producer 1 (MAHLE), and BOSCH is flagged prd_oem. GONE sits
        // in list 5 but not in the file. B1 exists under list 77, so the file's B1 row is a known
        // part of another list.
        for (const char* sql :
             {"INSERT INTO producers (prd_id, prd_name, prd_oem, isnew) VALUES (1, 'MAHLE', 0, 0), (2, 'BOSCH', 1, 0)",
              "INSERT INTO producer_names (prd_id, name) VALUES (1, 'MAHLE'), (2, 'BOSCH'), (1, 'KNECHT')",
              "INSERT INTO detail (detail_id, detaillist_id, code, prd_id, name, weight) VALUES "
              "(101, 5, 'OC90', 1, 'old', 1), (102, 5, 'GONE', 1, 'old', 1), (103, 77, 'B1', 2, 'other list', 2)",
              "INSERT INTO detail_names_lng (detail_id, detail_name, lng) VALUES (101, 'old oil filter', 'en')"})
            check_.Execute(QString::fromUtf8(sql));
        // Pairs filed under list 77, not 5; Parts() includes them, so the comparison also covers
        // pairs the load of list 5 may or may not touch.
        check_.Execute(u"INSERT INTO detail_cross (crosslist_id, detail_id1, detail_id2) VALUES (77, 101, 103)"_s);
        check_.Execute(u"INSERT INTO detail_replace (replacelist_id, detail_id1, detail_id2, graph_num) VALUES (77, 101, 102, 4)"_s);
        // The cross list takes its second pair's producer from prd_id2 = 2 with for_producer2 set,
        // and UseOEM2 takes the row's oemMode.
        if (kind_.id == TListKindId::Cross) {
            check_.Execute(u"INSERT INTO datafile (datafile_id, filename) VALUES (3, '"_s + crossFile_ + u"')"_s);
            check_.Execute(u"INSERT INTO crosslist (crosslist_id, datafile_id, name, tablename, col_detail_code, col_producer, "
                           "col_detail_code1, col_producer1, col_detail_code2, for_producer2, prd_id2, UseOEM2) VALUES (5, 3, "
                           "'Кроссы', 'cross.csv', 'CODE', 'BRAND', 'C1', 'P1', 'C2', 1, 2, %1)"_s.arg(oemMode));
            return;
        }
        if (kind_.id == TListKindId::Replacement) {
            check_.Execute(u"INSERT INTO datafile (datafile_id, filename) VALUES (3, '"_s + replaceFile_ + u"')"_s);
            check_.Execute(u"INSERT INTO replacelist (replacelist_id, datafile_id, name, tablename, col_detail_code, "
                           "col_producer, col_detail_code1) VALUES (5, 3, 'Замены', 'zam.csv', 'CODE', 'BRAND', 'NEW')"_s);
            return;
        }
        check_.Execute(u"INSERT INTO datafile (datafile_id, filename) VALUES (3, '"_s + file_ + u"')"_s);
        // for_producer is 1 only when oemMode is non-zero. For the "found by code" rows, oemMode 3
        // gives UseOEM 3, for_producer 1 and prd_id 1; with oemMode 0 both are 0.
        check_.Execute(u"INSERT INTO detaillist (detaillist_id, datafile_id, name, tablename, col_detail_code, col_producer, "
                       "col_detail_name, col_detail_weight, col_translate, weight_units, for_lng_id, lng_id, UseOEM, "
                       "for_producer, prd_id) VALUES (5, 3, 'Номенклатура', 'parts.csv', 'CODE', 'BRAND', 'NAME', "
                       "'WEIGHT', 'TRANS', 1000, 1, 'en', %1, %2, 1)"_s.arg(oemMode).arg(oemMode != 0 ? 1 : 0));
    }

    TListKind Kind() const
    {
        // Copies the registered kind and swaps only its factory, so the load runs as usual but
        // through the Failing wrappers. The dereference assumes FindListKind finds the id.
        TListKind kind = *FindListKind(kind_.id);
        // Captures the kind id by value, so the factory does not depend on this test object.
        kind.create = [id = kind_.id](TListRecord* record, std::unique_ptr<TFileData> file) -> std::unique_ptr<TListData> {
            if (id == TListKindId::Cross)
                return std::make_unique<Failing<TCrosslistData>>(record, std::move(file));
            if (id == TListKindId::Replacement)
                return std::make_unique<Failing<TReplacelistData>>(record, std::move(file));
            return std::make_unique<Failing<TDetaillistData>>(record, std::move(file));
        };
        return kind;
    }

    TLoadJob::TOutcome Load(bool resume = false)
    {
        // List id 5 is the one Seed() inserts. The view factory gives a QuietView for every load.
        TLoadJob job(*session_, Kind(), 5, [](const TLoadTitles&) { return std::make_unique<QuietView>(); });
        if (resume) {
            // When no interrupted session exists for the table and list 5, Running is returned. No
            // test expects Running, so the caller's check fails.
            std::unique_ptr<TSessionHelper> resumed = ResumeInterruptedSession(*session_, kind_.table, 5);
            if (!resumed)
                return TLoadJob::TOutcome::Running;
            job.SetResumedSession(std::move(resumed));
        }
        job.Execute();
        // A job that did not finish is also reported as Running, which makes the caller's check
        // fail.
        return job.WaitFinished() ? job.Outcome() : TLoadJob::TOutcome::Running;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Home directory, log file and temporary directory all point into dir_, and schema.ini is
        // copied there, so each run works in a fresh directory.
        qputenv("VELMAR_HOME", dir_.path().toLocal8Bit());
        SetLogFileName(dir_.filePath(u"velmar.log"_s));
        App().TmpDir = dir_.path() + u"/"_s;
        QVERIFY(QFile::copy(QStringLiteral(VELMAR_DATA_DIR "/schema.ini"), dir_.filePath(u"schema.ini"_s)));
        file_ = dir_.filePath(u"parts.csv"_s);
        QFile f(file_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // OC90 comes under KNECHT (MAHLE's second name), A1 is new, B1 is BOSCH's part from list
        // 77, and Z9 has the unknown producer ZETA.
        f.write("CODE;BRAND;NAME;WEIGHT;TRANS\r\n"
                "OC90;KNECHT;Oil filter;300;Oil filter\r\n"
                "A1;MAHLE;Air filter;250;Air filter\r\n"
                "B1;BOSCH;Brake pad;1200;Brake pad\r\n"
                "Z9;ZETA;Spark plug;50;Spark plug\r\n");
        f.close();
        crossFile_ = dir_.filePath(u"cross.csv"_s);
        QFile cross(crossFile_);
        QVERIFY(cross.open(QIODevice::WriteOnly));
        // The A1 row has an empty C1, and its C2 and the Z9 row's C2 name parts that exist (OC90,
        // B1). NEWCROSS is an unknown producer.
        cross.write("CODE;BRAND;C1;P1;C2\r\n"
                    "OC90;KNECHT;B1;BOSCH;W1\r\n"
                    "A1;MAHLE;;BOSCH;OC90\r\n"
                    "Z9;ZETA;Q1;NEWCROSS;B1\r\n");
        cross.close();
        replaceFile_ = dir_.filePath(u"zam.csv"_s);
        QFile replacements(replaceFile_);
        QVERIFY(replacements.open(QIODevice::WriteOnly));
        // The B1 row leaves NEW empty.
        replacements.write("CODE;BRAND;NEW\r\n"
                           "OC90;KNECHT;OC-91\r\n"
                           "A1;MAHLE;A2\r\n"
                           "Z9;ZETA;Z10\r\n"
                           "B1;BOSCH;\r\n");
        replacements.close();

        db_ = std::make_unique<TestDatabase>();
        check_.Open(db_->connectionString());
        // The loader session is opened last, after the database and check_ exist.
        session_ = LoaderSession(*db_);
    }
    void cleanupTestCase()
    {
        // Teardown runs in reverse: clear IM_Base, drop the session, close check_, then destroy
        // the database.
        DbSession().IM_Base.clear();
        session_.reset();
        check_.Close();
        db_.reset();
        SetLogFileName(QString());
    }
    void cleanup()
    {
        // Puts back -1, which these tests use for "no failure", so a failed check inside the loop
        // cannot leave later loads failing.
        FailPoint::FailAt = -1;
        Config() = TConfig();
        // Also drops DetaliUpdateMode through the fresh TConfig.
        kind_ = KindCase(u"nomenclature"_s);
    }

    void failureAtEveryStep_data()
    {
        // mode becomes Config().DetaliUpdateMode, and oemMode is passed to Seed().
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("oemMode");
        QTest::newRow("all") << u"nomenclature"_s << 0 << 0;
        QTest::newRow("only known") << u"nomenclature"_s << 1 << 0;
        QTest::newRow("only new") << u"nomenclature"_s << 2 << 0;
        QTest::newRow("all, producers found by code") << u"nomenclature"_s << 0 << 3;
        QTest::newRow("cross list") << u"cross"_s << 0 << 0;
        QTest::newRow("cross list, only known") << u"cross"_s << 1 << 0;
        QTest::newRow("cross list, producers found by code") << u"cross"_s << 0 << 3;
        QTest::newRow("replacement list") << u"replacement"_s << 0 << 0;
    }
    void failureAtEveryStep()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(int, oemMode);
        kind_ = KindCase(kind);
        RecordingPrompts prompts;
        Config().DetaliUpdateMode = mode;
        Seed(oemMode);
        // The clean load gives the reference parts and the number of steps in
        // FailPoint::Operations.
        QCOMPARE(Load(), TLoadJob::TOutcome::Loaded);
        const QStringList reference = Parts();
        QVERIFY(FailPoint::Operations > 10);

        // Runs Operations + 1 failing loads; for example, Operations = 12 tries steps 0 to 12.
        for (int step = 0; step <= FailPoint::Operations; ++step) {
            const QString where = u"failure before operation %1"_s.arg(step);
            // Reseeds before each step, because the previous step's resume completed the load.
            Seed(oemMode);
            const QMap<QString, QString> before = State();
            FailPoint::FailAt = step;
            QVERIFY2(Load() == TLoadJob::TOutcome::Failed, qPrintable(where));
            const QMap<QString, QString> after = State();
            // Only the keys of before are checked, so a table that appears only in after is not
            // compared.
            for (auto it = before.begin(); it != before.end(); ++it)
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(where + u": "_s + it.key()));
            // The session and its rows are kept for the resume.
            QVERIFY2(Value(u"SELECT COUNT(*) FROM upload_sessions WHERE attempts = 1"_s) == u"1"_s, qPrintable(where));
            // load_comment is outside the fixed columns, so it can carry the failure text while
            // State() stays equal.
            QVERIFY2(Value(u"SELECT load_comment FROM "_s + kind_.table).contains(u"no_such_column"_s), qPrintable(where));

            FailPoint::FailAt = -1;
            // The resumed load must end Loaded and give the same parts and pairs as the
            // uninterrupted load.
            QVERIFY2(Load(true) == TLoadJob::TOutcome::Loaded, qPrintable(where));
            QVERIFY2(Parts() == reference, qPrintable(where + u"\n"_s + Parts().join(u"\n"_s)));
            // A finished resume leaves no upload session behind.
            QCOMPARE(Value(u"SELECT COUNT(*) FROM upload_sessions"_s), u"0"_s);
        }
    }

    // Reuses every row of the failure test.
    void cancelAtTheEnd_data() { failureAtEveryStep_data(); }
    void cancelAtTheEnd()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(int, oemMode);
        kind_ = KindCase(kind);
        Config().DetaliUpdateMode = mode;
        Seed(oemMode);
        const QMap<QString, QString> before = State();
        {
            RecordingPrompts prompts;
            prompts.answers = {id::Ok, id::Cancel};  // start, then "Отмена" after the load
            QCOMPARE(Load(), TLoadJob::TOutcome::Cancelled);
            // The last prompt's caption shows the cancel came at the after-load question and not
            // at the start.
            QCOMPARE(prompts.boxes.last().caption, TLoadJob::AfterLoadCaption());
        }
        QCOMPARE(State(), before);
        // A cancelled load is over: nothing is left to resume.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM upload_sessions"_s), u"0"_s);
        QVERIFY(Value(u"SELECT load_comment FROM "_s + kind_.table).startsWith(u"Загрузка отменена пользователем!"_s));
        // A new recorder with no answers set for the next load.
        RecordingPrompts prompts;
        QCOMPARE(Load(), TLoadJob::TOutcome::Loaded);
        // The second load changes State(), which shows State() does detect the load's changes.
        QVERIFY(State() != before);
    }
};

// Runs without a GUI application. The .moc include is needed because the QObject class is declared
// in this .cpp.
QTEST_GUILESS_MAIN(TestFailedLoads)
#include "tst_failedloads.moc"
