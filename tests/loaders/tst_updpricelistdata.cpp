/*
 * Checks the price-update loader, which applies an update file to an existing price list (5) while
 * reading its own settings from pricelist record 20. init seeds producers MAHLE and O'NEIL,
 * provider 7 and two positions of list 5, and the tests read back price_raw rows and other tables.
 * Loading tests go through LoadUpdate: load record 20 through the PriceUpdate kind, upload
 * in-memory rows, then merge and commit, or roll back after a forced error. Statement tests
 * configure a list by hand with Prepare and compare the queued operations. Others cover how the
 * kind picks or refuses the updated list, its progress caption and a resumed load.
 */
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/config.h"
#include "base/error.h"
#include "columns/listrecord.h"
#include "db/dbconnection.h"
#include "db/dbsession.h"
#include "loaders/listkinds.h"
#include "loaders/updpricelistdata.h"
#include "loaderfixture.h"
#include "sources/filedata.h"
#include "testdatabase.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::TestDatabase;
using namespace velmar::test;

namespace {

// Positional file columns; Row fills them in this order and leaves unset trailing values empty.
const QStringList kFileColumns{u"CODE"_s, u"BRAND"_s, u"PRICE"_s, u"STOCK"_s, u"MIN"_s, u"ART"_s, u"GROUP"_s};

// Builds one file row in kFileColumns order; omitted fields stay null QStrings.
QStringList Row(const QString& code, const QString& brand, const QString& price, const QString& stock = QString(),
                const QString& minimum = QString(), const QString& article = QString(),
                const QString& group = QString())
{
    return {code, brand, price, stock, minimum, article, group};
}

// The updated price list; the update list's own record is 20.
constexpr int kUpdated = 5;
// The loader object receives kUpdated as its target list, while its settings come from record
// kUpdateList.
constexpr int kUpdateList = 20;

}  // namespace

class TestUpdPricelistData : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<TestDatabase> db_;
    TDbConnection conn_;
    // Pre-incremented per load so each load uses a new upload table;
    // discountGroupsOfAResumedUpdate reuses the current value on purpose.
    int session_ = 0;

    QString Value(const QString& sql) { return conn_.QueryValue(sql).value_or(u"<null>"_s); }
    QStringList Rows(const QString& sql) { return QueryRows(conn_, sql); }

    // The positions of the updated list: id, code, producer, price, stock, minimum, comment, article.
    QStringList Positions()
    {
        // Fields are joined with '|' and a NULL shows up as '-' in the expected strings, for
        // example a cleared stock.
        return Rows(u"SELECT pos_id, code, prd_name, price_prov, det_exist, min_quantity, comment,"
                    " artikul_from_provider FROM price_raw WHERE pricelist_id = %1 ORDER BY code"_s.arg(kUpdated));
    }

    void AddUpdateList(const QString& settings)
    {
        // Always creates record 20 reading sheet Лист1$; settings is appended after a comma, so it
        // must be non-empty.
        conn_.Execute(u"INSERT INTO pricelist SET pricelist_id = %1, name = 'Обновление', tablename = 'Лист1$', "_s.arg(
                          kUpdateList) +
                      settings);
    }

    void LoadRecord(TListRecord& record)
    {
        // The PriceUpdate kind's extra select adds the columns LoadSettings needs to read the
        // update's settings.
        record.Load(conn_, u"pricelist"_s, u"pricelist_id"_s, kUpdateList,
                    FindListKind(TListKindId::PriceUpdate)->extraSelect(DbSession(), kUpdateList));
    }

    // Runs the update's operations in one transaction; failing: a statement that fails
    // after them, so the transaction is rolled back.
    void LoadUpdate(const QList<QStringList>& rows, bool failing = false)
    {
        TListRecord record;
        LoadRecord(record);
        TUpdPricelistData list(&record, nullptr, kUpdated);
        list.LoadSettings();
        list.SessionId = ++session_;
        list.CreateTempTable(conn_);
        UploadRows(conn_, list, kFileColumns, rows);
        // In the normal path MergeAndCommit runs the operations and commits.
        if (!failing) {
            MergeAndCommit(conn_, list);
            return;
        }
        // The failing path opens the transaction itself and runs the same operations, so
        // everything they did, stock clearing included, is still uncommitted when the error comes.
        conn_.BeginTransaction();
        list.PrepareServOps();
        list.ServOps.Run(conn_, {});
        // A statement on a missing table throws TError; the rollback that follows must undo every
        // operation above, as byStoredArticle checks.
        QVERIFY_THROWS_EXCEPTION(TError, conn_.Execute(u"INSERT INTO no_such_table VALUES (1)"_s));
        conn_.Rollback();
        // MergeAndCommit was skipped, so the upload table is dropped here.
        conn_.Execute(u"DROP TABLE "_s + list.GetTempTableName());
    }

    // Sets up a list without a database record: target list 20, session 9 (upload_session_9), code
    // from F1, provider constant 7, price from F3. The producer is either constant 3, named O'NEIL
    // to exercise quote doubling, or file column F2.
    static void Prepare(TUpdPricelistData& list, int mode, bool constantProducer)
    {
        list.ListId = kUpdateList;
        list.SessionId = 9;
        // The load mode is set first, before the columns are configured.
        list.SetLoadMode(mode);
        list.CodeColumn->FileColumn = u"F1"_s;
        list.ProviderColumn->UseConstant = true;
        list.ProviderColumn->ConstantId = u"7"_s;
        list.Columns.FindByTmpName(u"price_prov"_s)->FileColumn = u"F3"_s;
        if (constantProducer) {
            list.ProducerColumn->UseConstant = true;
            list.ProducerColumn->ConstantId = u"3"_s;
            list.ProducerColumn->ConstantName = u"O'NEIL"_s;
        } else {
            list.ProducerColumn->FileColumn = u"F2"_s;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Logging goes into the temporary directory.
        SetLogFileName(dir_.filePath(u"velmar.log"_s));
        db_ = std::make_unique<TestDatabase>();
        conn_.Open(db_->connectionString());
        // Loads read the shop database name from the session.
        DbSession().IM_Base = db_->shopDatabase();
    }
    void cleanupTestCase()
    {
        DbSession().IM_Base.clear();
        DbSession().AccessMode.clear();
        SetLogFileName(QString());
        conn_.Close();
        db_.reset();
    }
    // The updated list holds A1 and A2 of MAHLE with stock, minimum, comment and article.
    void init()
    {
        // Every test starts from empty tables, so positions and counts come only from init and the
        // test itself.
        for (const char* table : {"datafile", "detail", "producers", "producer_names", "pricelist", "price_raw", "provider",
                                  "provider_articles", "tmptbl_prdgrp", "providers_prices", "provprodgrp_rate"})
            conn_.Execute(u"TRUNCATE TABLE "_s + QLatin1String(table));
        // The apostrophe in O'NEIL is doubled in SQL; the constant-producer statements must quote
        // it the same way.
        conn_.Execute(u"INSERT INTO producers (prd_id, prd_name, prd_oem, isnew) VALUES (1, 'MAHLE', 0, 0),"
                      " (3, 'O''NEIL', 0, 0)"_s);
        conn_.Execute(u"INSERT INTO producer_names (prd_id, name) VALUES (1, 'MAHLE'), (3, 'O''NEIL')"_s);
        conn_.Execute(u"INSERT INTO provider (provider_id, short_name) VALUES (7, 'Поставщик 7')"_s);
        conn_.Execute(u"INSERT INTO pricelist SET pricelist_id = 5, name = 'Прайс', tablename = 'Лист1$'"_s);
        // Positions of list 5: 101 is A1 with price 10, stock 5, minimum 2, comment c1, article
        // ART-1; 102 is A2 with 20, 7, 3, c2, ART-2.
        conn_.Execute(u"INSERT INTO price_raw (pos_id, code, prd_name, price_prov, det_exist, min_quantity, comment,"
                      " artikul_from_provider, pricelist_id) VALUES (101, 'A1', 'MAHLE', 10, '5', 2, 'c1', 'ART-1', 5),"
                      " (102, 'A2', 'MAHLE', 20, '7', 3, 'c2', 'ART-2', 5)"_s);
        // Reset on every test because tests change these settings.
        Config().DetaliUpdateMode = 0;
        DbSession().AccessMode = u"all"_s;
    }
    void cleanup() { conn_.Execute(u"SET AUTOCOMMIT=1"_s); }

    // The updated list is the data-file record's; without one the update is refused.
    void updatedListFromTheFile()
    {
        const TListKind kind = *FindListKind(TListKindId::PriceUpdate);
        QCOMPARE(kind.table, u"pricelist"_s);
        TListRecord record;
        // With no mark, or with mark 0, create throws a TError whose message names the updated
        // price list; any other outcome fails with the mark printed.
        for (const QVariant& mark : {QVariant(), QVariant(0)}) {
            bool refused = false;
            try {
                kind.create(&record, std::make_unique<TFileData>(u"/tmp/upd.xls"_s, mark));
            } catch (const TError& e) {
                refused = e.Message().contains(u"обновляемый прайс-лист"_s);
            }
            QVERIFY2(refused, qPrintable(mark.toString()));
        }

        // A mark that names no price list is refused too.
        conn_.Execute(u"INSERT INTO datafile (datafile_id, filename, isupdate) VALUES (1, '/tmp/upd.xls', 99)"_s);
        // Record 20 points to data file 1, whose isupdate is 99, a number that no price list has.
        AddUpdateList(u"datafile_id = 1"_s);
        const auto loadRecord = [&](TListRecord& r) {
            r.Load(conn_, u"pricelist"_s, u"pricelist_id"_s, kUpdateList, kind.extraSelect(DbSession(), kUpdateList));
        };
        TListRecord unknown;
        loadRecord(unknown);
        bool refused = false;
        try {
            kind.create(&unknown, std::make_unique<TFileData>(u"/tmp/upd.xls"_s, QVariant(99)));
        } catch (const TError& e) {
            refused = e.Message().contains(u"обновляемый прайс-лист"_s);
        }
        QVERIFY(refused);

        // Once the mark is 5, the kind creates the loader for list 5.
        conn_.Execute(u"UPDATE datafile SET isupdate = 5"_s);
        TListRecord known;
        loadRecord(known);
        auto list = kind.create(&known, std::make_unique<TFileData>(u"/tmp/upd.xls"_s, QVariant(5)));
        // The loader's list id is the updated list, 5, not the update's own record, 20.
        QCOMPARE(list->GetListId(true), 5);
        QCOMPARE(list->GetClassName(), u"TUpdPricelistData"_s);
        // The updated list gets no file date from the update.
        QVERIFY(!list->HasLoadedFileDate());
    }

    // By supplier article the provider is required, as for price lists.
    void articleModeNeedsProvider_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("missing");
        // Mode 1 matches rows by supplier article; without a provider, MissingMandatory reports
        // the column captioned Поставщик.
        QTest::newRow("no provider") << u"col_artikul_provider = 'ART', load_mode = 1"_s << u"Поставщик"_s;
        // With provider 7 set, no mandatory column is missing and the caption compared is empty.
        QTest::newRow("provider") << u"col_artikul_provider = 'ART', load_mode = 1, for_provider = 1, provider_id = 7"_s
                                  << QString();
    }
    void articleModeNeedsProvider()
    {
        QFETCH(QString, settings);
        QFETCH(QString, missing);
        AddUpdateList(settings);
        TListRecord record;
        record.Load(conn_, u"pricelist"_s, u"pricelist_id"_s, kUpdateList,
                    FindListKind(TListKindId::PriceUpdate)->extraSelect(DbSession(), kUpdateList));
        TUpdPricelistData list(&record, nullptr, kUpdated);
        list.LoadSettings();
        const TSelCol* col = list.Columns.MissingMandatory();
        QCOMPARE(col ? col->Caption : QString(), missing);
    }

    // The snapshot and the merge of mode 0, producer from the file and a constant.
    void mergeStatements_data()
    {
        QTest::addColumn<bool>("constant");
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QString>("merge");
        // Each file value wins and the stored one is kept when the file has NULL; the group always
        // comes from the stored position as ppg_name. Stored positions are joined on code and
        // producer within list 5.
        const QString coalesce =
            u" COALESCE(pft.price_prov, p.price_prov) as price_prov,  COALESCE(pft.comment, p.comment) as comment, "
            " COALESCE(pft.phand, p.phand) as phand,  COALESCE(pft.manager_comment, p.manager_comment) as"
            " manager_comment, \n COALESCE(pft.det_exist, p.det_exist) as det_exist,  COALESCE(pft.min_quantity,"
            " p.min_quantity) as min_quantity,  COALESCE(pft.artikul_from_provider, p.artikul_from_provider) as"
            " artikul_from_provider,  COALESCE(pft.term, p.term) as term,  p.prodgrp as ppg_name \n\n\n FROM"
            " upload_session_9 pft \n LEFT JOIN price_raw p ON  p.code = pft.code AND p.prd_name = "_s;
        // The merge writes the snapshot back into price_raw; pos_id from the snapshot makes
        // REPLACE overwrite the matched positions and, where no position matched, add a new one.
        const QString values =
            u"pricelist_id, price_prov, comment, prodgrp, det_exist, min_quantity, phand, manager_comment,"
            " artikul_from_provider, term ) select SQL_BIG_RESULT ptt.pos_id, ptt.code, ptt.producer, 5, ptt.price_prov,"
            " ptt.comment, ptt.ppg_name, ptt.det_exist, ptt.min_quantity, ptt.phand, ptt.manager_comment,"
            " ptt.artikul_from_provider, ptt.term \n\n from price_tmp ptt "_s;
        QTest::newRow("file producer")
            << false
            << u"CREATE   TEMPORARY   TABLE price_tmp ENGINE=INNODB \n SELECT  \n p.pos_id, 5 as pricelist_id, "
               " pft.code, pft.producer,  \n"_s + coalesce + u"pft.producer \n AND p.pricelist_id = 5"_s
            << u"REPLACE INTO price_raw \n(pos_id, code, prd_name, "_s + values;
        QTest::newRow("constant producer")
            << true
            << u" CREATE   TEMPORARY   TABLE price_tmp ENGINE=INNODB \n\n SELECT   p.pos_id, 5 as pricelist_id, "
               " pft.code, 'O''NEIL' as producer , \n"_s + coalesce + u"'O''NEIL' AND \n p.pricelist_id = 5"_s
            << u"REPLACE INTO price_raw \n(pos_id,  code, prd_name,  "_s + values;
    }
    void mergeStatements()
    {
        QFETCH(bool, constant);
        QFETCH(QString, snapshot);
        QFETCH(QString, merge);
        TListRecord record;
        TUpdPricelistData list(&record, nullptr, kUpdated);
        Prepare(list, 0, constant);
        // The snapshot and the merge are the last two operations queued.
        const int count = list.AddServOps();
        QCOMPARE(list.ServOps.Item(count - 2).Caption, u"Создание выборки из прайса..."_s);
        QCOMPARE(list.ServOps.Item(count - 2).Sql, snapshot);
        QCOMPARE(list.ServOps.Item(count - 1).Caption, u"Обновление цен..."_s);
        QCOMPARE(list.ServOps.Item(count - 1).Sql, merge);
    }

    // Mode 1: no index statement inside the load (the work table has it), the five merge
    // steps, stock cleared first when asked for.
    void articleOperations()
    {
        TListRecord record;
        TUpdPricelistData list(&record, nullptr, kUpdated);
        // Mode 1 with a constant producer; ClearStockColumn is the switch the record's clrest
        // setting drives.
        Prepare(list, 1, true);
        list.ClearStockColumn->UseConstant = true;
        list.ClearStockColumn->ConstantId = u"1"_s;
        list.AddServOps();
        const QString same = u"0 Обновление существующих позиций.."_s;
        // The second argument leaves the SQL out, so only flags and captions are compared; eight
        // operations, the clear coming before the four update steps.
        QCOMPARE(OperationTexts(list.ServOps, false),
                 (QStringList{u"0 Обновление имен производителей для поиска..."_s,
                              u"0 Удаление выборки из прайса..."_s, u"0 Очистка наличия..."_s, same, same, same, same,
                              u"0 Добавление новых позиций.."_s}));
        // The stock is cleared only in the updated list, 5, never in the update's own record.
        QCOMPARE(list.ServOps.Item(2).Sql, u"UPDATE price_raw SET det_exist = NULL WHERE pricelist_id = 5"_s);
        // After the positions are matched by article, the upload rows that matched are deleted, so
        // the final step adds only rows that found no position.
        QCOMPARE(list.ServOps.Item(5).Sql,
                 u"DELETE FROM upload_session_9 USING upload_session_9, price_tmp WHERE"
                 " upload_session_9.artikul_from_provider = price_tmp.artikul_from_provider"_s);
        // Article matching is limited to the list's provider, here the constant 7.
        QVERIFY(list.ServOps.Item(3).Sql.contains(u"pa.pra_provider_id = '7'  AND"_s));
        QVERIFY(list.WorkKeys().contains(
            u"INDEX KeyVelmar_datafiletmp_artikul_from_provider (artikul_from_provider)"_s));
    }

    // A row with only a new price changes the price and keeps the rest, in place; an
    // unknown position is added to the updated list; the update list's own date is kept.
    void onlyNewPrice()
    {
        // The update reads price, stock and minimum but has no comment or article column.
        AddUpdateList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_price_prov = 'PRICE',"
                      " col_det_exists = 'STOCK', col_min_quantity = 'MIN'"_s);
        const QString date = Value(u"SELECT COALESCE(loaded_file_date, '-') FROM pricelist WHERE pricelist_id = 5"_s);
        // A1 gets only a new price, 15; N1 is unknown and brings price 30 and stock 1.
        LoadUpdate({Row(u"A1"_s, u"MAHLE"_s, u"15"_s), Row(u"N1"_s, u"MAHLE"_s, u"30"_s, u"1"_s)});
        const QStringList positions = Positions();
        QCOMPARE(positions.size(), 3);
        // Position 101 keeps its id, stock 5, minimum 2, comment and article, because the file
        // left those empty.
        QCOMPARE(positions[0], u"101|A1|MAHLE|15|5|2|c1|ART-1"_s);
        QCOMPARE(positions[1], u"102|A2|MAHLE|20|7|3|c2|ART-2"_s);
        // The new position's id is not fixed, so only the rest of its row is compared; its missing
        // fields are NULL.
        QVERIFY2(positions[2].endsWith(u"|N1|MAHLE|30|1|-|-|-"_s), qPrintable(positions[2]));
        QCOMPARE(Value(u"SELECT COALESCE(loaded_file_date, '-') FROM pricelist WHERE pricelist_id = 5"_s), date);
    }

    // "с очисткой": positions the file does not name lose their stock.
    void clearStock()
    {
        AddUpdateList(u"col_detail_code = 'CODE', col_producer = 'BRAND', col_price_prov = 'PRICE',"
                      " col_det_exists = 'STOCK', clrest = 1"_s);
        // The file names only A1, with stock 9; A2 then loses its stock (7 → NULL), and everything
        // else stays.
        LoadUpdate({Row(u"A1"_s, u"MAHLE"_s, u"15"_s, u"9"_s)});
        QCOMPARE(Positions(), (QStringList{u"101|A1|MAHLE|15|9|2|c1|ART-1"_s, u"102|A2|MAHLE|20|-|3|c2|ART-2"_s}));
    }

    // Mode 1: merged into the position with the stored article; a failure after the clear
    // leaves the stock as it was.
    void byStoredArticle_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::addColumn<QStringList>("positions");
        QTest::newRow("loaded") << false
                                << QStringList{u"101|A1|MAHLE|10|3|2|c1|ART-1"_s, u"102|A2|MAHLE|20|-|3|c2|ART-2"_s};
        QTest::newRow("failing after the clear")
            << true << QStringList{u"101|A1|MAHLE|10|5|2|c1|ART-1"_s, u"102|A2|MAHLE|20|7|3|c2|ART-2"_s};
    }
    void byStoredArticle()
    {
        QFETCH(bool, failing);
        QFETCH(QStringList, positions);
        // Part 1 is A1 of MAHLE, and provider 7 stores article ART-1 for it.
        conn_.Execute(u"INSERT INTO detail (detail_id, code, prd_id) VALUES (1, 'A1', 1)"_s);
        conn_.Execute(u"INSERT INTO provider_articles (pra_prl_id, pra_detail_id, pra_provider_id, pra_article) VALUES"
                      " (1, 1, 7, 'ART-1')"_s);
        AddUpdateList(u"col_artikul_provider = 'ART', col_det_exists = 'STOCK', for_provider = 1, provider_id = 7,"
                      " load_mode = 1, clrest = 1"_s);
        // The only row carries stock 3 and article ART-1. Loaded: 101 gets stock 3 and A2 is
        // cleared. Failing: the rollback restores 5 and 7.
        LoadUpdate({Row(QString(), QString(), QString(), u"3"_s, QString(), u"ART-1"_s)}, failing);
        QCOMPARE(Positions(), positions);
    }

    // Mode 1 through the provider's article list: the article binds the row to a part, whose
    // code and producer find the position. Its price changes and the file's article is
    // written; its stock (empty in the file) and the rest stay. An article that only another
    // provider's list knows changes nothing and adds nothing.
    void byArticleList()
    {
        // Part 2 is A2 of MAHLE; X-2 is its article for provider 7, and X-9 is its article for
        // provider 8 only.
        conn_.Execute(u"INSERT INTO detail (detail_id, code, prd_id) VALUES (2, 'A2', 1)"_s);
        conn_.Execute(u"INSERT INTO provider_articles (pra_prl_id, pra_detail_id, pra_provider_id, pra_article) VALUES"
                      " (1, 2, 7, 'X-2'), (2, 2, 8, 'X-9')"_s);
        AddUpdateList(u"col_artikul_provider = 'ART', col_price_prov = 'PRICE', col_det_exists = 'STOCK',"
                      " for_provider = 1, provider_id = 7, load_mode = 1"_s);
        // The X-9 row carries price 99 and stock 1; it is expected to change and add nothing,
        // because the list's provider is 7.
        LoadUpdate({Row(QString(), QString(), u"25"_s, QString(), QString(), u"X-2"_s),
                    Row(QString(), QString(), u"99"_s, u"1"_s, QString(), u"X-9"_s)});
        QCOMPARE(Positions(), (QStringList{u"101|A1|MAHLE|10|5|2|c1|ART-1"_s, u"102|A2|MAHLE|25|7|3|c2|X-2"_s}));
        // Still two positions: the X-9 row added none.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM price_raw"_s), u"2"_s);
    }

    // The progress caption names the updated price list by its file, without directory and
    // in lower case, and its sheet; the update's own file does not appear.
    void caption_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("caption");
        QTest::newRow("workbook") << u"/srv/Prices/ORVAN Main.XLSX"_s << u"Лист1$"_s
                                  << u"Загрузка обновления для orvan main.xlsx\\Лист1$"_s;
        QTest::newRow("text file") << u"Prices.CSV"_s << u"Prices.CSV"_s
                                   << u"Загрузка обновления для prices.csv\\Prices.CSV"_s;
    }
    void caption()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(QString, caption);
        // Data file 1 is the updated list's file, named by the test row; data file 2 is the
        // update's own file, marked with isupdate 5 for list 5.
        conn_.Execute(u"INSERT INTO datafile (datafile_id, filename, isupdate) VALUES (1, '%1', NULL),"
                      " (2, '/srv/Updates/UPD-Orvan.xls', 5)"_s.arg(file));
        conn_.Execute(u"UPDATE pricelist SET datafile_id = 1, tablename = '%1' WHERE pricelist_id = 5"_s.arg(sheet));
        AddUpdateList(u"datafile_id = 2"_s);
        TListRecord record;
        LoadRecord(record);
        const TListKind kind = *FindListKind(TListKindId::PriceUpdate);
        QVERIFY(kind.captionOf);
        // Worked case: "/srv/Prices/ORVAN Main.XLSX" with sheet Лист1$ becomes "orvan
        // main.xlsx\Лист1$"; the update's own file name does not appear.
        QCOMPARE(kind.captionOf(record), caption);
    }

    // A load resumed after its rows were stored reads none of them again: the discount
    // groups still come out as those of the whole file, under the producer of the rows.
    void discountGroupsOfAResumedUpdate_data()
    {
        QTest::addColumn<QString>("producer");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("from the file") << u"col_producer = 'BRAND'"_s << QStringList{u"MAHLE|G1"_s, u"MAHLE|G2"_s};
        // Producer 3 is O'NEIL, and the groups must carry that name even though the rows' BRAND
        // says MAHLE.
        QTest::newRow("constant") << u"for_producer = 1, prd_id = 3"_s << QStringList{u"O'NEIL|G1"_s, u"O'NEIL|G2"_s};
    }
    void discountGroupsOfAResumedUpdate()
    {
        QFETCH(QString, producer);
        QFETCH(QStringList, groups);
        AddUpdateList(u"col_detail_code = 'CODE', col_price_prov = 'PRICE', col_ppg_name = 'GROUP', "_s + producer);
        TListRecord record;
        LoadRecord(record);
        {
            // The first loader only uploads two rows and is then destroyed without a merge; the
            // test expects those rows to stay in the upload table for the resumed load.
            TUpdPricelistData first(&record, nullptr, kUpdated);
            first.LoadSettings();
            first.SessionId = ++session_;
            first.CreateTempTable(conn_);
            UploadRows(conn_, first, kFileColumns,
                       {Row(u"A1"_s, u"MAHLE"_s, u"15"_s, QString(), QString(), QString(), u"G1"_s),
                        Row(u"A2"_s, u"MAHLE"_s, u"25"_s, QString(), QString(), QString(), u"G2"_s)});
        }
        TUpdPricelistData resumed(&record, nullptr, kUpdated);
        resumed.LoadSettings();
        // Reuses the first loader's SessionId, so it works on the same upload table.
        resumed.SessionId = session_;
        resumed.CreateTempTable(conn_);
        // Uploads nothing; the discount groups and the prices must come from the rows already
        // stored.
        UploadRows(conn_, resumed, kFileColumns, {});
        MergeAndCommit(conn_, resumed);
        QCOMPARE(Rows(u"SELECT brand, prodgrp FROM tmptbl_prdgrp WHERE pricelist_id = 5 ORDER BY brand, prodgrp"_s),
                 groups);
        // Both stored prices, 15 and 25, reached list 5 through the resumed merge.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM price_raw WHERE pricelist_id = 5 AND price_prov IN (15, 25)"_s), u"2"_s);
    }
};

QTEST_GUILESS_MAIN(TestUpdPricelistData)
#include "tst_updpricelistdata.moc"
