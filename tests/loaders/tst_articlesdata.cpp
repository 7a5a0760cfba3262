/*
 * Tests the article-list loader, which binds each provider article in a file to a part and stores
 * it in provider_articles. Each test writes the one list row with its column-mapping settings,
 * loads that record with the extra columns its list kind selects, creates the session's work table
 * and uploads rows through the fixture. It then either reads the generated operations or merges,
 * commits and reads the stored bindings. All tests share one connection, a session counter, the
 * shop database set in DbSession and Config().DetaliUpdateMode, which init and cleanup reset; init
 * also empties the tables and seeds producers and providers.
 */
#include "base/applog.h"
#include "base/config.h"
#include "columns/listrecord.h"
#include "db/dbconnection.h"
#include "db/dbsession.h"
#include "loaders/articlesdata.h"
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

// Names of the file's columns, in the order of each row's cells; the settings map CODE, BRAND and
// ART to part code, producer and provider article.
const QStringList kFileColumns{u"CODE"_s, u"BRAND"_s, u"ART"_s};

}  // namespace

class TestArticlesData : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Created in initTestCase and released in cleanupTestCase, after the connection to it is
    // closed.
    std::unique_ptr<TestDatabase> db_;
    TDbConnection conn_;
    // Incremented before each upload, so every upload gets its own SessionId and work table;
    // statements reads it back to fill the expected table name.
    int session_ = 0;

    // A query that yields no value compares as "<null>", so a missing result fails with a readable
    // text instead of an empty one.
    QString Value(const QString& sql) { return conn_.QueryValue(sql).value_or(u"<null>"_s); }
    QStringList Rows(const QString& sql) { return QueryRows(conn_, sql); }

    // The bindings: provider, article, list, part code and producer.
    QStringList Bindings()
    {
        // LEFT JOINs keep a binding whose part or producer is missing, shown as "-" by QueryRows;
        // sorting by provider and article makes the list comparable.
        return Rows(u"SELECT pa.pra_provider_id, pa.pra_article, pa.pra_prl_id, d.code, p.prd_name FROM"
                    " provider_articles pa LEFT JOIN detail d ON d.detail_id = pa.pra_detail_id LEFT JOIN producers p"
                    " ON p.prd_id = d.prd_id ORDER BY pa.pra_provider_id, pa.pra_article"_s);
    }

    void AddList(const QString& settings)
    {
        // Always writes list 1, the id StartUpload and the expected statements use; settings are
        // appended as further SET assignments.
        conn_.Execute(u"INSERT INTO provider_article_lists SET prl_id = 1, name = 'Артикулы', tablename = 'Лист1$', "_s +
                      settings);
    }

    std::unique_ptr<TArticlesData> StartUpload(TListRecord& record, const QList<QStringList>& rows)
    {
        // The caller owns the record and must keep it alive for as long as the list, since the
        // list is built from a pointer to it.
        record.Load(conn_, u"provider_article_lists"_s, u"prl_id"_s, 1,
                    FindListKind(TListKindId::Articles)->extraSelect(DbSession(), 1));
        auto list = std::make_unique<TArticlesData>(&record, nullptr);
        list->LoadSettings();
        // Incremented before CreateTempTable, so the new table's name already carries this
        // session's number.
        list->SessionId = ++session_;
        list->CreateTempTable(conn_);
        // With no rows, UploadRows inserts nothing, but the work table still exists.
        UploadRows(conn_, *list, kFileColumns, rows);
        return list;
    }

    void Load(const QList<QStringList>& rows)
    {
        TListRecord record;
        std::unique_ptr<TArticlesData> list = StartUpload(record, rows);
        // MergeAndCommit also drops the work table, so the next upload starts without it.
        MergeAndCommit(conn_, *list);
    }

private Q_SLOTS:
    void initTestCase()
    {
        SetLogFileName(dir_.filePath(u"velmar.log"_s));
        db_ = std::make_unique<TestDatabase>();
        conn_.Open(db_->connectionString());
        // Set before any test asks the list kind for its extra select, which is given this
        // session.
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
        for (const char* table : {"detail", "producers", "producer_names", "provider", "provider_article_lists",
                                  "provider_articles"})
            conn_.Execute(u"TRUNCATE TABLE "_s + QLatin1String(table));
        // The quote in producer 2's name is doubled for the SQL literal; constantProducerWithQuote
        // reads it back.
        conn_.Execute(u"INSERT INTO producers (prd_id, prd_name, isnew) VALUES (1, 'MAHLE', 0), (2, 'O''NEIL', 0)"_s);
        // Producer 1 also has a second name, so a file naming it by that name still finds producer
        // 1 through producer_names.
        conn_.Execute(u"INSERT INTO producer_names (prd_id, name) VALUES (1, 'MAHLE'), (1, 'KNECHT'), (2, 'O''NEIL')"_s);
        conn_.Execute(u"INSERT INTO provider (provider_id, short_name) VALUES (7, 'Поставщик 7'), (8, 'Поставщик 8')"_s);
        Config().DetaliUpdateMode = 0;
    }
    void cleanup()
    {
        Config().DetaliUpdateMode = 0;
        // Autocommit is switched on again after each test, whatever state the transaction of
        // MergeAndCommit left.
        conn_.Execute(u"SET AUTOCOMMIT=1"_s);
    }

    void statements_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("insert");
        // %1 is the session number, filled by arg(session_); the list id 1 and the quoted provider
        // '7' come from the settings.
        const QString head = u"INSERT IGNORE INTO provider_articles  (`pra_prl_id`, `pra_detail_id`,`pra_provider_id`,"
                             "`pra_article`)  SELECT 1 ,       d.detail_id, '7' , upload_session_%1.pra_article  FROM"
                             " upload_session_%1 INNER JOIN detail d ON d.code = upload_session_%1.code "_s;
        // The producer named in the file is matched through producer_names, so every name of a
        // producer finds its parts.
        QTest::newRow("producer from the file")
            << u"col_detail_code = 'CODE', col_producer = 'BRAND', col_prov_article = 'ART', for_provider = 1, provider_id = 7"_s
            << head + u" INNER JOIN producer_names pn ON d.prd_id = pn.prd_id AND upload_session_%1.producer = pn.name "_s;
        // A constant producer needs no name join: the parts are filtered on its id.
        QTest::newRow("producer constant")
            << u"col_detail_code = 'CODE', for_producer = 1, prd_id = 2, col_prov_article = 'ART', for_provider = 1, provider_id = 7"_s
            << head + u" WHERE d.prd_id = '2' "_s;
    }
    void statements()
    {
        QFETCH(QString, settings);
        QFETCH(QString, insert);
        AddList(settings);
        TListRecord record;
        // Nothing is uploaded: only the statement texts and the work table's index are checked.
        std::unique_ptr<TArticlesData> list = StartUpload(record, {});
        list->AddServOps();
        // Only the last two operations are checked, counted from the end, so the steps before them
        // may change.
        const qsizetype n = list->ServOps.Count();
        const QString temp = list->GetTempTableName();
        QCOMPARE(list->ServOps.Item(n - 2).Caption, u"Удаление дублей..."_s);
        QCOMPARE(list->ServOps.Item(n - 2).Sql,
                 u"DELETE pa.* FROM provider_articles pa INNER JOIN "_s + temp +
                     u" us ON us.pra_article = pa.pra_article WHERE pa.pra_provider_id = '7'"_s);
        QCOMPARE(list->ServOps.Item(n - 1).Caption, u"Вставка новых позиций..."_s);
        QCOMPARE(list->ServOps.Item(n - 1).Sql, insert.arg(session_));
        // The duplicate removal joins through the work table's article index.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND"
                       " TABLE_NAME = '"_s + temp + u"' AND INDEX_NAME = 'idx_article'"_s),
                 u"1"_s);
        // There is no merge here to drop the work table.
        conn_.Execute(u"DROP TABLE "_s + temp);
    }

    // Provider 7's articles named again are bound anew to this list, provider 8's of the
    // same text stay; an unknown part is skipped in "only known" and made in "all".
    void bindings_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("bindings");
        // Worked example: "OC 90" under producer 1's second name binds A-1 to OC90, and "OC-91"
        // binds A-2 to OC91; A-1 moves from list 2 to list 1, while KEPT, not in the file, stays
        // in list 2.
        const QStringList common{u"7|A-1|1|OC90|MAHLE"_s, u"7|A-2|1|OC91|MAHLE"_s, u"7|KEPT|2|OC91|MAHLE"_s};
        const QStringList other{u"8|A-1|3|OC91|MAHLE"_s};
        // Only "all" creates the unknown part NEW1; the row with an empty article stores nothing
        // in either mode.
        QTest::newRow("all") << 0 << common + QStringList{u"7|NEW|1|NEW1|MAHLE"_s} + other;
        QTest::newRow("only known") << 1 << common + other;
    }
    void bindings()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, bindings);
        Config().DetaliUpdateMode = mode;
        conn_.Execute(u"INSERT INTO detail (detail_id, code, prd_id) VALUES (1, 'OC90', 1), (2, 'OC91', 1)"_s);
        conn_.Execute(u"INSERT INTO provider_articles (pra_prl_id, pra_detail_id, pra_provider_id, pra_article) VALUES"
                      " (2, 2, 7, 'A-1'), (2, 2, 7, 'KEPT'), (3, 2, 8, 'A-1')"_s);
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_prov_article = 'ART', for_provider = 1,"
                " provider_id = 7"_s);
        Load({{u"OC 90"_s, u"KNECHT"_s, u"A-1"_s}, {u"OC-91"_s, u"MAHLE"_s, u"A-2"_s}, {u"NEW1"_s, u"MAHLE"_s, u"NEW"_s},
              {u"OC90"_s, u"MAHLE"_s, u""_s}});
        QCOMPARE(Bindings(), bindings);
        // Parts made for an article list belong to no nomenclature list.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM detail WHERE detaillist_id IS NOT NULL"_s), u"0"_s);
    }

    void constantProducerWithQuote()
    {
        // Two parts share the code X1; the constant producer 2 must pick detail 1, not producer
        // 1's detail 2.
        conn_.Execute(u"INSERT INTO detail (detail_id, code, prd_id) VALUES (1, 'X1', 2), (2, 'X1', 1)"_s);
        AddList(u"col_detail_code = 'CODE', for_producer = 1, prd_id = 2, col_prov_article = 'ART', for_provider = 1,"
                " provider_id = 8"_s);
        Load({{u"X1"_s, QString(), u"ART1"_s}});
        QCOMPARE(Bindings(), QStringList{u"8|ART1|1|X1|O'NEIL"_s});
    }

    // Without a provider the load would delete nothing and store nothing, yet succeed.
    void incompleteMapping_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("missing");
        QTest::newRow("complete") << u"col_detail_code = 'CODE', col_producer = 'BRAND', col_prov_article = 'ART',"
                                     " for_provider = 1, provider_id = 7"_s
                                  << QString();
        QTest::newRow("no provider")
            << u"col_detail_code = 'CODE', col_producer = 'BRAND', col_prov_article = 'ART'"_s << u"Поставщик"_s;
        QTest::newRow("provider 0") << u"col_detail_code = 'CODE', col_producer = 'BRAND', col_prov_article = 'ART',"
                                       " for_provider = 1, provider_id = 0"_s
                                    << u"Поставщик"_s;
        QTest::newRow("no article") << u"col_detail_code = 'CODE', col_producer = 'BRAND', for_provider = 1, provider_id = 7"_s
                                    << u"Артикул от поставщика"_s;
        QTest::newRow("no code") << u"col_producer = 'BRAND', col_prov_article = 'ART', for_provider = 1, provider_id = 7"_s
                                 << u"Код детали"_s;
    }
    void incompleteMapping()
    {
        QFETCH(QString, settings);
        QFETCH(QString, missing);
        AddList(settings);
        TListRecord record;
        record.Load(conn_, u"provider_article_lists"_s, u"prl_id"_s, 1,
                    FindListKind(TListKindId::Articles)->extraSelect(DbSession(), 1));
        TArticlesData list(&record, nullptr);
        list.LoadSettings();
        // The first mandatory column left unmapped, or null when all are mapped; null maps to the
        // empty QString of the "complete" row.
        const TSelCol* col = list.Columns.MissingMandatory();
        QCOMPARE(col ? col->Caption : QString(), missing);
    }
};

QTEST_GUILESS_MAIN(TestArticlesData)
#include "tst_articlesdata.moc"
