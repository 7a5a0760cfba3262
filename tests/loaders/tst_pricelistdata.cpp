/*
 * Tests the price-list loader in two ways: by the SQL service operations it builds from a column
 * mapping, load mode, producer kind, update mode and access rights, and by full loads into a test
 * database that check price_raw, discount groups and rates. Statement cases fill a TPricelistData
 * by hand through Prepare. Load cases store a pricelist row, read it into a TListRecord, then go
 * through LoadSettings, a fresh session id, CreateTempTable, row upload and merge-and-commit.
 * Config, App and DbSession are process-wide, so init and cleanup put them back for every case.
 * init also refills the tables with three producers and two providers.
 */
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/config.h"
#include "base/error.h"
#include "columns/listrecord.h"
#include "db/dbconnection.h"
#include "db/dbsession.h"
#include "loaders/listkinds.h"
#include "loaders/pricelistdata.h"
#include "loaderfixture.h"
#include "memorycursor.h"
#include "sources/filedata.h"
#include "testdatabase.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::TestDatabase;
using namespace velmar::test;

namespace {

// Header of every uploaded file. Row returns its values in this order, so value i of a row is the
// value for column i here. A list's settings name these columns, as in col_detail_code = 'CODE'.
const QStringList kFileColumns{u"CODE"_s, u"BRAND"_s, u"PRICE"_s, u"GROUP"_s, u"STOCK"_s, u"MIN"_s, u"ART"_s};

// The defaults are a price of 10, a minimum of 1 and empty group, stock and article. Cases rely on
// them: the UNKNOWN row of loadedTwice shows price 10 and minimum 1 without passing either.
QStringList Row(const QString& code, const QString& brand, const QString& price = u"10"_s,
                const QString& group = QString(), const QString& stock = QString(), const QString& minimum = u"1"_s,
                const QString& article = QString())
{
    return {code, brand, price, group, stock, minimum, article};
}

// The kind of producer column a case maps.
enum ProducerKind { FromFile, Constant, LookedUp };

}  // namespace

// All cases share one connection and one test database, created once in initTestCase. Tables are
// cleared per case in init.
class TestPricelistData : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Owns the test database for the whole class. cleanupTestCase closes conn_ before releasing
    // it.
    std::unique_ptr<TestDatabase> db_;
    TDbConnection conn_;
    // Raised by StartUpload before each upload, so each load gets a session id of its own and a
    // work table of its own. For session 9 the statements expect the table upload_session_9.
    int session_ = 0;

    // A query that yields no value reads as "<null>", so a count or value check never compares
    // against an empty optional.
    QString Value(const QString& sql) { return conn_.QueryValue(sql).value_or(u"<null>"_s); }
    QStringList Rows(const QString& sql) { return QueryRows(conn_, sql); }

    // The positions of a price list: code, producer text, price, group, stock, minimum.
    QStringList Positions(int list = 5)
    {
        // Ordered by code, then producer text, so the expected lists compare regardless of insert
        // order.
        return Rows(u"SELECT code, prd_name, price_prov, prodgrp, det_exist, min_quantity FROM price_raw"
                    " WHERE pricelist_id = %1 ORDER BY code, prd_name"_s.arg(list));
    }

    // The settings are appended after a comma as further INSERT ... SET assignments. Every caller
    // therefore passes at least one assignment, and id must not yet exist after init's truncate.
    void AddList(const QString& settings, int id = 5)
    {
        conn_.Execute(u"INSERT INTO pricelist SET pricelist_id = %1, name = 'Прайс', tablename = 'Лист1$', "_s.arg(id) +
                      settings);
    }

    // Reads the stored list row together with the price kind's extra select for the current
    // session, as a real load would.
    void LoadRecord(TListRecord& record, int id = 5)
    {
        record.Load(conn_, u"pricelist"_s, u"pricelist_id"_s, id,
                    FindListKind(TListKindId::Price)->extraSelect(DbSession(), id));
    }
    void Upload(TListData& list, const QList<QStringList>& rows) { UploadRows(conn_, list, kFileColumns, rows); }

    // The order matters: settings come first, then the session id, then the work table for that
    // session, then the rows. The merge is left to the caller, which lets
    // discountGroupsOfAResumedLoad stop after storing rows.
    void StartUpload(TListData& list, const QList<QStringList>& rows)
    {
        list.LoadSettings();
        list.SessionId = ++session_;
        list.CreateTempTable(conn_);
        Upload(list, rows);
    }
    void Merge(TListData& list) { MergeAndCommit(conn_, list); }

    // Builds a new record and list on each call, so the stored settings are read again for every
    // load of the same list id.
    void Load(const QList<QStringList>& rows, int id = 5)
    {
        TListRecord record;
        LoadRecord(record, id);
        TPricelistData list(&record, nullptr);
        StartUpload(list, rows);
        Merge(list);
    }


    // A list for the statement cases: session 9, list 5.
    static void Prepare(TPricelistData& list, int mode, ProducerKind producer, bool groups)
    {
        // List 5 and session 9 are what the expected statements name: pricelist_id 5 and
        // upload_session_9.
        list.ListId = 5;
        list.SessionId = 9;
        list.SetLoadMode(mode);
        // Only these field names are set here; the expected SQL reads the file values through pft
        // aliases such as pft.code and pft.producer.
        list.CodeColumn->FileColumn = u"F1"_s;
        list.ProviderColumn->UseConstant = true;
        // Provider 7 is what the by-article statement matches against, as pra_provider_id = '7'.
        list.ProviderColumn->ConstantId = u"7"_s;
        list.ArticleColumn->FileColumn = u"F7"_s;
        if (producer == FromFile) {
            list.ProducerColumn->FileColumn = u"F2"_s;
        } else {
            list.ProducerColumn->UseConstant = true;
            // The name holds a quote, so the expected statements show it doubled as 'O''NEIL'.
            // This checks that the constant is quoted and not pasted raw.
            list.ProducerColumn->ConstantId = u"3"_s;
            list.ProducerColumn->ConstantName = u"O'NEIL"_s;
            // OemMode 1 makes the constant a producer looked up by part code among OEM producers.
            // 0 writes the constant name itself.
            list.ProducerColumn->OemMode = producer == LookedUp ? 1 : 0;
        }
        // A mapped group column adds prodgrp to the insert list and pft.ppg_name to the select,
        // and in mode 0 adds the three group operations.
        if (groups)
            list.DiscountGroupColumn->FileColumn = u"F4"_s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The log goes into the temporary directory, which is removed with the class.
        SetLogFileName(dir_.filePath(u"velmar.log"_s));
        db_ = std::make_unique<TestDatabase>();
        conn_.Open(db_->connectionString());
        DbSession().IM_Base = db_->shopDatabase();
    }
    void cleanupTestCase()
    {
        // Puts back the process-wide session and log settings that initTestCase and the cases
        // changed, then closes the connection before the database is released.
        DbSession().IM_Base.clear();
        DbSession().AccessMode.clear();
        SetLogFileName(QString());
        conn_.Close();
        db_.reset();
    }
    // MAHLE also goes by KNECHT; BOSCH is an OEM producer; providers 7 and 8.
    void init()
    {
        // Every table a case reads or fills is emptied, so the fixed ids in the inserts below and
        // in the cases never collide with earlier rows.
        for (const char* table : {"detail", "producers", "producer_names", "pricelist", "price_raw", "provider",
                                  "provider_articles", "tmptbl_prdgrp", "providers_prices", "provprodgrp_rate"})
            conn_.Execute(u"TRUNCATE TABLE "_s + QLatin1String(table));
        // MAHLE is id 1 and not OEM, BOSCH is id 2 and OEM, O'NEIL is id 3. Cases refer to these
        // ids, for example prd_id = 3 for the constant producer and prd_id 2 for BOSCH rates.
        conn_.Execute(u"INSERT INTO producers (prd_id, prd_name, prd_oem, isnew) VALUES (1, 'MAHLE', 0, 0),"
                      " (2, 'BOSCH', 1, 0), (3, 'O''NEIL', 0, 0)"_s);
        // KNECHT is a second name of producer 1. Joins through producer_names therefore resolve
        // KNECHT rows to MAHLE's id, while the stored producer text stays KNECHT.
        conn_.Execute(u"INSERT INTO producer_names (prd_id, name) VALUES (1, 'MAHLE'), (2, 'BOSCH'), (1, 'KNECHT'),"
                      " (3, 'O''NEIL')"_s);
        conn_.Execute(u"INSERT INTO provider (provider_id, short_name) VALUES (7, 'Поставщик 7'), (8, 'Поставщик 8')"_s);
        // The defaults for each case: update mode 0 makes unknown producers new ones, "all" is
        // full rights, and -1 is the one-delete row of loadedTwice.
        Config().DetaliUpdateMode = 0;
        DbSession().AccessMode = u"all"_s;
        App().DeletePriceRawLimit = -1;
    }
    void cleanup()
    {
        Config().DetaliUpdateMode = 0;
        App().DeletePriceRawLimit = -1;
        // Turns autocommit back on, so a case that stops with it off cannot leave the next case's
        // statements in an open transaction.
        conn_.Execute(u"SET AUTOCOMMIT=1"_s);
    }

    // The price statement in every variant.
    void priceStatement_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("producer");
        QTest::addColumn<bool>("groups");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("sql");
        // The statements are compared as exact strings, spaces and newlines included, so any
        // change in how they are assembled fails these rows.
        const QString head = u"REPLACE INTO price_raw \n( code, prd_name, price_prov, phand, comment, det_exist,"
                             " min_quantity, manager_comment, term, \npricelist_id, artikul_from_provider "_s;
        const QString fromFile = u") \nselect SQL_BIG_RESULT pft.code, pft.producer, pft.price_prov, pft.phand,"
                                 " pft.comment, \npft.det_exist, pft.min_quantity, pft.manager_comment, pft.term, 5"
                                 " pricelist_id,pft.artikul_from_provider\n"_s;
        // The join against producer_names appears only with full rights and a producer that comes
        // from the file or is looked up. Rows whose producer text is no known name are then not
        // written, while "own" rights write every text.
        const QString names = u" INNER JOIN producer_names pn ON pft.producer = pn.name "_s;
        QTest::newRow("C: file producer, groups, full rights")
            << 0 << int(FromFile) << true << u"all"_s
            << head + u", prodgrp "_s + fromFile + u", pft.ppg_name \n\n FROM upload_session_9 pft "_s + names;
        QTest::newRow("C: file producer, own rights")
            << 0 << int(FromFile) << false << u"own"_s
            << head + u" "_s + fromFile + u" \n\n FROM upload_session_9 pft  "_s;
        QTest::newRow("C: constant found by code")
            << 0 << int(LookedUp) << false << u"all"_s
            << head + u" "_s + fromFile + u" \n\n FROM upload_session_9 pft "_s + names;
        // %1 takes the prodgrp insert column and %2 its pft.ppg_name value. A constant producer is
        // written as a quoted literal and never joined with producer_names, whatever the rights.
        const QString constant =
            u"REPLACE INTO price_raw \n(code, prd_name, price_prov, phand, comment, det_exist, min_quantity,"
            " manager_comment, term, \npricelist_id, artikul_from_provider %1) \nSELECT SQL_BIG_RESULT pft.code,"
            " 'O''NEIL' , pft.price_prov, pft.phand, pft.comment, pft.det_exist, \n pft.min_quantity,"
            " pft.manager_comment, pft.term, 5 pricelist_id, pft.artikul_from_provider\n%2\n\n FROM upload_session_9 pft "_s;
        QTest::newRow("B: constant, groups") << 0 << int(Constant) << true << u"all"_s
                                             << constant.arg(u", prodgrp "_s, u", pft.ppg_name "_s);
        QTest::newRow("B: constant") << 0 << int(Constant) << false << u"own"_s << constant.arg(u" "_s, u" "_s);
        // In mode 1 the code and producer come from detail and producers, reached through the
        // provider's article binding. The file's code and producer columns are not used.
        const QString article =
            u"REPLACE INTO price_raw \n( code, prd_name, price_prov, phand, comment, det_exist, min_quantity,"
            " manager_comment, term, \npricelist_id, artikul_from_provider %1) \nSELECT \nSQL_BIG_RESULT  d.code,"
            " pr.prd_name, pft.price_prov, pft.phand, pft.comment, pft.det_exist, \n pft.min_quantity,"
            " pft.manager_comment, pft.term, 5 pricelist_id,\n pft.artikul_from_provider %2\n\n FROM upload_session_9"
            " pft      INNER JOIN provider_articles p ON         p.pra_article = pft.artikul_from_provider        "
            " AND p.pra_provider_id = '7' INNER JOIN detail d ON d.detail_id = p.pra_detail_id  INNER JOIN producers"
            " pr ON pr.prd_id = d.prd_id  "_s;
        QTest::newRow("A: by article") << 1 << int(FromFile) << false << u"all"_s << article.arg(u" "_s, u" "_s);
        // This row uses a constant producer and "own" rights and still expects the same statement
        // as the row above. In mode 1, producer kind and rights leave the statement unchanged.
        QTest::newRow("A: by article, groups") << 1 << int(Constant) << true << u"own"_s
                                               << article.arg(u", prodgrp "_s, u", pft.ppg_name "_s);
    }
    void priceStatement()
    {
        QFETCH(int, mode);
        QFETCH(int, producer);
        QFETCH(bool, groups);
        QFETCH(QString, access);
        QFETCH(QString, sql);
        // The rights are set before AddServOps, because they decide whether the producer_names
        // join is built.
        DbSession().AccessMode = access;
        TListRecord record;
        TPricelistData list(&record, nullptr);
        Prepare(list, mode, ProducerKind(producer), groups);
        list.AddServOps();
        // The price update is expected as the last operation in every variant.
        const TServOp& last = list.ServOps.Item(list.ServOps.Count() - 1);
        QCOMPARE(last.Caption, u"Обновление цен..."_s);
        QCOMPARE(last.Sql, sql);
    }

    // The operations across load mode, producer, update mode and discount groups.
    void operations_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("producer");
        QTest::addColumn<int>("updateMode");
        QTest::addColumn<bool>("groups");
        // Each expected text is a number followed by the caption, in the form OperationTexts gives
        // with false.
        QTest::addColumn<QStringList>("captions");
        const QStringList newProducers{u"0 Обновление списка производителей..."_s,
                                       u"0 Обновление имен производителей для поиска..."_s};
        const QString merge = u"2 Обработка слияния производителей..."_s;
        const QString reset = u"1 Сброс признака новых производителей..."_s;
        // The old positions are kept for the figures of the load, then removed.
        const QStringList remove{u"0 Сохранение прежних цен..."_s, u"0 Сохранение прежних цен..."_s,
                                 u"8 Расстановка пометок на удаление..."_s};
        const QStringList groups{u"0 Удаление групп скидок..."_s, u"0 Наполнение групп скидок..."_s,
                                 u"7 Обновление групп скидок у поставщиков..."_s};
        const QString prices = u"0 Обновление цен..."_s;
        const QString lookup = u"0 Поиск производителей по артикулу..."_s;
        // Update mode 0 adds both new-producer steps, mode 1 adds neither, and mode 2 adds them
        // again. Merge and the new-producer flag reset come only with a producer from the file,
        // apart from the reset.
        QTest::newRow("file producer, all parts, groups")
            << 0 << int(FromFile) << 0 << true << newProducers + QStringList{merge, reset} + remove + groups + QStringList{prices};
        QTest::newRow("file producer, only known")
            << 0 << int(FromFile) << 1 << false << QStringList{merge, reset} + remove + QStringList{prices};
        QTest::newRow("file producer, only new")
            << 0 << int(FromFile) << 2 << false << newProducers + QStringList{merge, reset} + remove + QStringList{prices};
        // A constant producer keeps only the flag reset from the producer steps. A looked-up one
        // adds the search by code right after it.
        QTest::newRow("constant") << 0 << int(Constant) << 0 << false << QStringList{reset} + remove + QStringList{prices};
        QTest::newRow("constant, groups")
            << 0 << int(Constant) << 1 << true << QStringList{reset} + remove + groups + QStringList{prices};
        QTest::newRow("constant found by code")
            << 0 << int(LookedUp) << 0 << false << QStringList{reset, lookup} + remove + QStringList{prices};
        QTest::newRow("by article, constant producer")
            << 1 << int(Constant) << 0 << false << QStringList{reset} + remove + QStringList{prices};
        // The look-up belongs to mode 0 only.
        QTest::newRow("by article, look-up set") << 1 << int(LookedUp) << 1 << false << QStringList{reset} + remove + QStringList{prices};
    }
    void operations()
    {
        QFETCH(int, mode);
        QFETCH(int, producer);
        QFETCH(int, updateMode);
        QFETCH(bool, groups);
        QFETCH(QStringList, captions);
        Config().DetaliUpdateMode = updateMode;
        TListRecord record;
        TPricelistData list(&record, nullptr);
        Prepare(list, mode, ProducerKind(producer), groups);
        // AddServOps returns how many operations it added, which has to match the number of
        // expected captions.
        QCOMPARE(list.AddServOps(), int(captions.size()));
        QCOMPARE(OperationTexts(list.ServOps, false), captions);
    }

    void fixedStatements()
    {
        TListRecord record;
        TPricelistData list(&record, nullptr);
        Prepare(list, 0, LookedUp, true);
        list.AddServOps();
        QStringList sql;
        for (qsizetype i = 0; i < list.ServOps.Count(); ++i)
            sql << list.ServOps.Item(i).Sql;
        // In mode 0 with a looked-up producer and groups, operation 0 is the flag reset. The seven
        // after it are the lookup, the two saves of old prices, the delete, and the three group
        // operations. The lookup takes only OEM producers and LIMIT 1 picks one. The last of these
        // operations carries only the list id, 5, as its Sql.
        QCOMPARE(sql.mid(1, 7),
                 (QStringList{u"update upload_session_9 dest                 set dest.producer =                     "
                              "             (select pr.prd_name from `detail` d                   inner join producers pr"
                              " on pr.prd_id = d.prd_id    where d.code = dest.code                           and"
                              " pr.prd_oem=\"1\"                                LIMIT 1);                     "_s,
                              u"DROP TEMPORARY TABLE IF EXISTS velmar_old_positions"_s,
                              u"CREATE TEMPORARY TABLE velmar_old_positions (KEY old_code_producer (code, prd_name)) "
                              "SELECT code, prd_name, price_prov FROM price_raw WHERE pricelist_id = 5"_s,
                              u"DELETE FROM price_raw WHERE pricelist_id = 5"_s,
                              u"DELETE FROM tmptbl_prdgrp WHERE pricelist_id = 5"_s,
                              u"INSERT IGNORE INTO tmptbl_prdgrp (brand, prodgrp, pricelist_id) SELECT DISTINCT "
                              "pft.producer, pft.ppg_name, 5 FROM upload_session_9 pft"_s,
                              u"5"_s}));

        // A constant producer that is not looked up is the brand of every group.
        list.ServOps.Clear();
        // Without the lookup every following operation moves up by one, so index 5 is now the
        // group insert, which uses the constant name as brand.
        list.ProducerColumn->OemMode = 0;
        list.AddServOps();
        QCOMPARE(list.ServOps.Item(5).Sql,
                 u"INSERT IGNORE INTO tmptbl_prdgrp (brand, prodgrp, pricelist_id) SELECT DISTINCT 'O''NEIL',"
                 " pft.ppg_name, 5 FROM upload_session_9 pft"_s);
    }

    // What the load refuses to start: the check of the load job, in both modes.
    void incompleteMapping_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("missing");
        const QString byCode = u"col_detail_code = 'CODE', col_producer = 'BRAND', col_price_prov = 'PRICE'"_s;
        QTest::newRow("by code, complete, no provider") << 0 << byCode << QString();
        // In mode 0 the producer is mandatory, and a constant with prd_id = 0 counts as missing.
        // The provider is not required there, since the complete row maps none.
        QTest::newRow("by code, no producer") << 0 << u"col_detail_code = 'CODE'"_s << u"Производитель"_s;
        QTest::newRow("by code, producer constant not chosen")
            << 0 << u"col_detail_code = 'CODE', for_producer = 1, prd_id = 0"_s << u"Производитель"_s;
        // In mode 1 the provider needs a constant other than 0, and the article column is
        // required. Code and producer are not, as the last row shows.
        QTest::newRow("by article, no provider") << 1 << u"col_artikul_provider = 'ART'"_s << u"Поставщик"_s;
        QTest::newRow("by article, provider 0")
            << 1 << u"col_artikul_provider = 'ART', for_provider = 1, provider_id = 0"_s << u"Поставщик"_s;
        QTest::newRow("by article, no article")
            << 1 << u"for_provider = 1, provider_id = 7"_s << u"Артикул от поставщика"_s;
        QTest::newRow("by article, complete without code and producer")
            << 1 << u"col_artikul_provider = 'ART', for_provider = 1, provider_id = 7"_s << QString();
    }
    void incompleteMapping()
    {
        QFETCH(int, mode);
        QFETCH(QString, settings);
        QFETCH(QString, missing);
        // load_mode is appended after the given settings, which are never empty here, so the
        // assignment list stays well formed.
        AddList(settings + u", load_mode = %1"_s.arg(mode));
        TListRecord record;
        LoadRecord(record);
        TPricelistData list(&record, nullptr);
        list.LoadSettings();
        // MissingMandatory gives the first mandatory column without a mapping, or null when all
        // are mapped. The case compares that column's caption, with empty meaning complete.
        const TSelCol* col = list.Columns.MissingMandatory();
        QCOMPARE(col ? col->Caption : QString(), missing);
    }

    // An update file names the price list it updates: loading it as a full price list would
    // replace all of that list's positions with a few.
    void updateFileIsNoPriceList()
    {
        const TListKind kind = *FindListKind(TListKindId::Price);
        TListRecord record;
        // Both file marks are refused. The refusal is recognised by a phrase in the message, and
        // only TError is caught, so any other exception fails the case.
        for (const int mark : {1, 5}) {
            bool refused = false;
            try {
                kind.create(&record, std::make_unique<TFileData>(u"/tmp/upd.xls"_s, QVariant(mark)));
            } catch (const TError& e) {
                refused = e.Message().contains(u"файлом обновления"_s);
            }
            // The message names the mark that was not refused.
            QVERIFY2(refused, qPrintable(QString::number(mark)));
        }
        // A file without a mark creates a price list.
        QVERIFY(kind.create(&record, std::make_unique<TFileData>(u"/tmp/price.xls"_s, QVariant())));
    }

    // Loaded twice: the second file's positions replace the first's, deleted in batches;
    // duplicates of code and producer leave one row, an empty minimum is 0, an empty price
    // NULL; an unknown producer is made a new one and its rows are written.
    void loadedTwice_data()
    {
        QTest::addColumn<int>("limit");
        // The row names tie a limit of -1 to a single delete and a limit of 2 to batches of two.
        // With six old rows, that is three batches.
        QTest::newRow("one delete") << -1;
        QTest::newRow("batches of 2") << 2;
    }
    void loadedTwice()
    {
        QFETCH(int, limit);
        App().DeletePriceRawLimit = limit;
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_price_prov = 'PRICE', col_det_exists = 'STOCK',"
                " col_min_quantity = 'MIN', col_ppg_name = 'GROUP'"_s);
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_price_prov = 'PRICE'"_s, 6);
        // List 6 is loaded first, so the final check can show that replacing list 5 leaves another
        // list's positions alone.
        Load({Row(u"OTHER"_s, u"MAHLE"_s)}, 6);
        Load({Row(u"A1"_s, u"MAHLE"_s, u"1"_s), Row(u"A2"_s, u"MAHLE"_s), Row(u"A3"_s, u"MAHLE"_s), Row(u"A4"_s, u"BOSCH"_s),
              Row(u"A5"_s, u"KNECHT"_s), Row(u"GONE"_s, u"BOSCH"_s)});
        QCOMPARE(Value(u"SELECT COUNT(*) FROM price_raw WHERE pricelist_id = 5"_s), u"6"_s);

        // A-1 and A1 of the same producer end as the single A1 row with 13. A2 keeps the KNECHT
        // text, an empty price stored as NULL (shown "-"), the text stock ">10" and minimum 0. N1
        // is written with its new producer under update mode 0. The row with an empty code writes
        // nothing, and A3, A4, A5 and GONE from the first load are gone.
        Load({Row(u"A-1"_s, u"MAHLE"_s, u"13"_s, u"G1"_s, u"6"_s), Row(u"A1"_s, u"MAHLE"_s, u"13"_s, u"G1"_s, u"6"_s),
              Row(u"A2"_s, u"KNECHT"_s, u""_s, u"G2"_s, u">10"_s, u""_s), Row(u"N1"_s, u"UNKNOWN"_s),
              Row(u""_s, u"MAHLE"_s)});
        QCOMPARE(Positions(), (QStringList{u"A1|MAHLE|13|G1|6|1"_s, u"A2|KNECHT|-|G2|>10|0"_s,
                                           u"N1|UNKNOWN|10|<пусто>|-|1"_s}));
        QCOMPARE(Positions(6), QStringList{u"OTHER|MAHLE|10|-|-|-"_s});
    }

    // With other rights every producer text is written, as it stands.
    void otherRightsWriteEveryProducerText()
    {
        DbSession().AccessMode = u"own"_s;
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_price_prov = 'PRICE'"_s);
        Config().DetaliUpdateMode = 1;
        // With "own" rights and update mode 1, which makes no new producers, UNKNOWN is still
        // written and the producer count stays at init's three.
        Load({Row(u"A1"_s, u"KNECHT"_s), Row(u"N1"_s, u"UNKNOWN"_s)});
        QCOMPARE(Positions(), (QStringList{u"A1|KNECHT|10|-|-|-"_s, u"N1|UNKNOWN|10|-|-|-"_s}));
        QCOMPARE(Value(u"SELECT COUNT(*) FROM producers"_s), u"3"_s);
    }

    // A constant producer's name is written into every row, whatever the file says, and
    // is the brand of the file's discount groups, which get their rates.
    void constantProducer()
    {
        // Attachment 1 ties provider 7 to list 5, so the groups of this load get rates for it.
        conn_.Execute(u"INSERT INTO providers_prices (providers_prices_id, provider_id, pricelist_id) VALUES (1, 7, 5)"_s);
        AddList(u"col_detail_code = 'CODE', col_price_prov = 'PRICE', col_ppg_name = 'GROUP', for_producer = 1,"
                " prd_id = 3"_s);
        // The second row has an empty brand and still gets O'NEIL. Both rows share G1, so a single
        // group row and a single rate, for producer 3, result.
        Load({Row(u"A1"_s, u"MAHLE"_s, u"10"_s, u"G1"_s), Row(u"A2"_s, u""_s, u"10"_s, u"G1"_s)});
        QCOMPARE(Positions(), (QStringList{u"A1|O'NEIL|10|G1|-|-"_s, u"A2|O'NEIL|10|G1|-|-"_s}));
        QCOMPARE(Rows(u"SELECT brand, prodgrp FROM tmptbl_prdgrp"_s), QStringList{u"O'NEIL|G1"_s});
        QCOMPARE(Rows(u"SELECT providers_prices_id, prodgrp, prd_id FROM provprodgrp_rate"_s), QStringList{u"1|G1|3"_s});
    }

    // Found by part code among the OEM producers: a code only a non-OEM producer has gets
    // no producer and, with full rights, is not written.
    void producerFoundByCode()
    {
        // B1 belongs to BOSCH (OEM) and M1 to MAHLE (not OEM).
        conn_.Execute(u"INSERT INTO detail (detail_id, code, prd_id) VALUES (1, 'B1', 2), (2, 'M1', 1)"_s);
        // UseOEM = 1 makes the constant producer looked up by code. B1 becomes BOSCH instead of
        // O'NEIL, and M1 finds no OEM producer and is dropped.
        AddList(u"col_detail_code = 'CODE', col_price_prov = 'PRICE', for_producer = 1, prd_id = 3, UseOEM = 1"_s);
        Load({Row(u"B1"_s, QString()), Row(u"M1"_s, QString())});
        QCOMPARE(Positions(), QStringList{u"B1|BOSCH|10|-|-|-"_s});
    }

    // Mode 1: positions through provider 7's article list; an article it lacks, or provider
    // 8's binding of the same text, is not used.
    void byArticle()
    {
        // Detail 1 is OC90 of MAHLE and detail 2 is B1 of BOSCH. ART-1 and ART-2 are bound for
        // provider 7, while ART-3 is bound to detail 2 only for provider 8.
        conn_.Execute(u"INSERT INTO detail (detail_id, code, prd_id) VALUES (1, 'OC90', 1), (2, 'B1', 2)"_s);
        conn_.Execute(u"INSERT INTO provider_articles (pra_prl_id, pra_detail_id, pra_provider_id, pra_article) VALUES"
                      " (1, 1, 7, 'ART-1'), (1, 2, 7, 'ART-2'), (2, 2, 8, 'ART-3')"_s);
        AddList(u"col_artikul_provider = 'ART', col_price_prov = 'PRICE', col_ppg_name = 'GROUP', for_provider = 1,"
                " provider_id = 7, load_mode = 1"_s);
        // The four rows carry no code or producer. Only ART-1 and ART-2 resolve, to OC90/MAHLE and
        // B1/BOSCH, and ART-3 and NONE write nothing. Ordered by code, B1 comes first.
        Load({Row(QString(), QString(), u"11"_s, u"G"_s, QString(), u"1"_s, u"ART-1"_s),
              Row(QString(), QString(), u"12"_s, u"G"_s, QString(), u"1"_s, u"ART-2"_s),
              Row(QString(), QString(), u"13"_s, u"G"_s, QString(), u"1"_s, u"ART-3"_s),
              Row(QString(), QString(), u"14"_s, u"G"_s, QString(), u"1"_s, u"NONE"_s)});
        QCOMPARE(Rows(u"SELECT code, prd_name, price_prov, artikul_from_provider FROM price_raw ORDER BY code"_s),
                 (QStringList{u"B1|BOSCH|12|ART-2"_s, u"OC90|MAHLE|11|ART-1"_s}));
    }

    // The work table has its article index from its creation, in mode 1 only.
    void articleIndex_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("index");
        QTest::newRow("by code") << 0 << u"0"_s;
        QTest::newRow("by article") << 1 << u"1"_s;
    }
    void articleIndex()
    {
        QFETCH(int, mode);
        QFETCH(QString, index);
        AddList(u"col_artikul_provider = 'ART', for_provider = 1, provider_id = 7, load_mode = %1"_s.arg(mode));
        TListRecord record;
        LoadRecord(record);
        TPricelistData list(&record, nullptr);
        // An empty upload is enough to create the work table. Nothing is merged, so the table is
        // dropped by hand at the end.
        StartUpload(list, {});
        // Counts index entries of that name on the work table. The index covers one column, so the
        // count is 1 when it exists and 0 when it does not.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND"
                       " TABLE_NAME = '"_s + list.GetTempTableName() +
                       u"' AND INDEX_NAME = 'KeyVelmar_datafiletmp_artikul_from_provider'"_s),
                 index);
        conn_.Execute(u"DROP TABLE "_s + list.GetTempTableName());
    }

    // The list attached to two providers: both get a 0 % rate for each new pair of producer
    // and group; a rate one of them has is left as it is; an unknown brand yields none.
    void discountGroups()
    {
        // Attachments 1 and 2 tie providers 7 and 8 to list 5. Attachment 3 ties provider 8 to
        // list 6 and must get no rates from this load.
        conn_.Execute(u"INSERT INTO providers_prices (providers_prices_id, provider_id, pricelist_id) VALUES"
                      " (1, 7, 5), (2, 8, 5), (3, 8, 6)"_s);
        // The existing rate of attachment 1 for G1 and producer 1 has to keep its 12.5.
        conn_.Execute(u"INSERT INTO provprodgrp_rate (percent, providers_prices_id, prodgrp, prd_id) VALUES"
                      " (12.5, 1, 'G1', 1)"_s);
        // The old group of list 5 has to be replaced, since the expected groups have no OLD.
        conn_.Execute(u"INSERT INTO tmptbl_prdgrp (brand, prodgrp, pricelist_id) VALUES ('MAHLE', 'OLD', 5)"_s);
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_price_prov = 'PRICE', col_ppg_name = 'GROUP'"_s);
        Config().DetaliUpdateMode = 1;  // no producer is made for NOBODY
        Load({Row(u"A1"_s, u"MAHLE"_s, u"1"_s, u"G1"_s), Row(u"A2"_s, u"KNECHT"_s, u"1"_s, u"G2"_s),
              Row(u"A3"_s, u"BOSCH"_s, u"1"_s, u"G1"_s), Row(u"A4"_s, u"BOSCH"_s, u"1"_s, u"G1"_s),
              Row(u"A5"_s, u"NOBODY"_s, u"1"_s, u"G9"_s)});
        // Groups keep the brand text as written, KNECHT included. BOSCH/G1 appears once though two
        // rows carry it, and NOBODY stays as a group.
        QCOMPARE(Rows(u"SELECT brand, prodgrp FROM tmptbl_prdgrp WHERE pricelist_id = 5 ORDER BY brand, prodgrp"_s),
                 (QStringList{u"BOSCH|G1"_s, u"KNECHT|G2"_s, u"MAHLE|G1"_s, u"NOBODY|G9"_s}));
        // The pairs resolve by name to (G1, 1), (G2, 1) through KNECHT, and (G1, 2). NOBODY
        // resolves to no producer. Attachment 1 keeps 12.5 and gains the two other pairs at 0,
        // attachment 2 gets all three at 0, and attachment 3 gets none: six rows.
        QCOMPARE(Rows(u"SELECT providers_prices_id, prodgrp, prd_id, percent FROM provprodgrp_rate"
                      " ORDER BY providers_prices_id, prodgrp, prd_id"_s),
                 (QStringList{u"1|G1|1|12.5"_s, u"1|G1|2|0"_s, u"1|G2|1|0"_s, u"2|G1|1|0"_s, u"2|G1|2|0"_s,
                              u"2|G2|1|0"_s}));
    }

    // Spellings the group table's key takes as one (case, a trailing blank) load the first
    // time, once each.
    void discountGroupSpellings()
    {
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_price_prov = 'PRICE', col_ppg_name = 'GROUP'"_s);
        Config().DetaliUpdateMode = 1;
        // Bosch, BOSCH, BOSCH with a trailing blank, with groups G1, g1 and G1 with a trailing
        // blank, all meet the key as one brand and group. The load has to succeed and store a
        // single row.
        Load({Row(u"A1"_s, u"Bosch"_s, u"1"_s, u"G1"_s), Row(u"A2"_s, u"BOSCH"_s, u"1"_s, u"G1"_s),
              Row(u"A3"_s, u"BOSCH"_s, u"1"_s, u"g1"_s), Row(u"A4"_s, u"BOSCH "_s, u"1"_s, u"G1 "_s)});
        // The comparison in this WHERE follows the same rules as the key, so the count finds the
        // single row whichever spelling was kept.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM tmptbl_prdgrp WHERE pricelist_id = 5 AND brand = 'BOSCH' AND prodgrp = 'G1'"_s),
                 u"1"_s);
        QCOMPARE(Value(u"SELECT COUNT(*) FROM tmptbl_prdgrp WHERE pricelist_id = 5"_s), u"1"_s);
    }

    // A load resumed after its rows were stored reads none of them again: the groups still
    // come out as those of the whole file.
    void discountGroupsOfAResumedLoad()
    {
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_price_prov = 'PRICE', col_ppg_name = 'GROUP'"_s);
        TListRecord record;
        LoadRecord(record);
        {
            // The first list stores its two rows under the current session and is never merged.
            TPricelistData first(&record, nullptr);
            StartUpload(first, {Row(u"A1"_s, u"MAHLE"_s, u"1"_s, u"G1"_s), Row(u"A2"_s, u"BOSCH"_s, u"1"_s, u"G2"_s)});
        }
        TPricelistData resumed(&record, nullptr);
        resumed.LoadSettings();
        // The session is not raised, so the resumed list works on the table the first one filled.
        // No rows are uploaded, and groups and positions still come from both stored rows.
        resumed.SessionId = session_;
        resumed.CreateTempTable(conn_);
        Upload(resumed, {});
        Merge(resumed);
        QCOMPARE(Rows(u"SELECT brand, prodgrp FROM tmptbl_prdgrp ORDER BY brand"_s),
                 (QStringList{u"BOSCH|G2"_s, u"MAHLE|G1"_s}));
        QCOMPARE(Value(u"SELECT COUNT(*) FROM price_raw"_s), u"2"_s);
    }

    // A mapped group column and a file without rows: no group is added, nothing fails.
    void noDiscountKeys()
    {
        conn_.Execute(u"INSERT INTO tmptbl_prdgrp (brand, prodgrp, pricelist_id) VALUES ('MAHLE', 'OLD', 5)"_s);
        AddList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_price_prov = 'PRICE', col_ppg_name = 'GROUP'"_s);
        // The only row has an empty code. It leaves no position and no group, and the list's old
        // group is removed all the same.
        Load({Row(QString(), u"MAHLE"_s, u"1"_s, u"G1"_s)});
        QCOMPARE(Value(u"SELECT COUNT(*) FROM tmptbl_prdgrp"_s), u"0"_s);
        QCOMPARE(Value(u"SELECT COUNT(*) FROM price_raw"_s), u"0"_s);
    }
};

QTEST_GUILESS_MAIN(TestPricelistData)
#include "tst_pricelistdata.moc"
