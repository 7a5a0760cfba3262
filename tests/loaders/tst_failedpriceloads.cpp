// A price load that fails at any step of its merge, or that the operator cancels at the
// end, leaves every table of both databases as it was (the list's old positions with them);
// the next load finishes the same list. The price checks stop a bad file.
#include "automation/automatize.h"
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/config.h"
#include "columns/listrecord.h"
#include "db/dbsession.h"
#include "loaders/listkinds.h"
#include "loaders/pricelistdata.h"
#include "loaders/updpricelistdata.h"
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

using FailingPriceList = Failing<TPricelistData>;
using FailingPriceUpdate = Failing<TUpdPricelistData>;

}  // namespace

// Runs price-list and price-update loads through session_ with Failing wrappers, while check_
// seeds and reads the tables. FailAt chooses the step that fails, and Operations, read after a
// clean load, bounds the loop.
class TestFailedPriceLoads : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<TDbSession> session_;
    TDbConnection check_;
    QString file_;
    QString prices_;

    // Returns "<null>" when the query gives no value, so checks against expected text fail
    // visibly.
    QString Value(const QString& sql) { return check_.QueryValue(sql).value_or(u"<null>"_s); }

    // Every table of both databases as CHECKSUM TABLE sees it. Left out: the upload sessions
    // and their work tables, which record the load by design, and the list's outcome columns.
    QMap<QString, QString> State()
    {
        QMap<QString, QString> state = TableChecksums(check_, *db_, {u"detaillist"_s, u"pricelist"_s});
        // The detaillist entry is replaced with a checksum of its fixed columns only, leaving its
        // outcome columns out.
        state[u"detaillist"_s] = Value(u"SELECT CRC32(CONCAT_WS('|', detaillist_id, name, datafile_id, tablename, "
                                       "col_detail_code, col_producer, refresh_date, loaded_file_date)) FROM detaillist"_s);
        return state;
    }

    // Price list 9 of provider 7 with its old positions, attached to the provider, its
    // discount groups in the file.
    void SeedPrices()
    {
        // Clears every table the price loads touch, so each seed starts from the same data.
        for (const char* table : {"producers", "producer_names", "pricelist", "price_raw", "datafile", "upload_sessions",
                                  "providers_prices", "provprodgrp_rate", "tmptbl_prdgrp", "provider"})
            check_.Execute(u"DELETE FROM "_s + QLatin1String(table));
        // Provider 7 is linked to list 9 through providers_prices 1, with a 5 % rate on MAHLE's
        // G1. List 9 has three old positions (OLD2 without a group), and one position of list 8
        // must survive every load of list 9.
        for (const char* sql :
             {"INSERT INTO producers (prd_id, prd_name, prd_oem, isnew) VALUES (1, 'MAHLE', 0, 0), (2, 'BOSCH', 1, 0)",
              "INSERT INTO producer_names (prd_id, name) VALUES (1, 'MAHLE'), (2, 'BOSCH'), (1, 'KNECHT')",
              "INSERT INTO provider (provider_id, short_name) VALUES (7, 'Поставщик')",
              "INSERT INTO providers_prices (providers_prices_id, provider_id, pricelist_id) VALUES (1, 7, 9)",
              "INSERT INTO provprodgrp_rate (percent, providers_prices_id, prodgrp, prd_id) VALUES (5, 1, 'G1', 1)",
              "INSERT INTO tmptbl_prdgrp (brand, prodgrp, pricelist_id) VALUES ('MAHLE', 'G1', 9)",
              "INSERT INTO price_raw (pricelist_id, code, prd_name, price_prov, prodgrp) VALUES (9, 'OC90', 'MAHLE', 10, "
              "'G1'), (9, 'OLD1', 'BOSCH', 20, 'G1'), (9, 'OLD2', 'KNECHT', 30, NULL), (8, 'OTHER', 'MAHLE', 1, NULL)"})
            check_.Execute(QString::fromUtf8(sql));
        // Datafile 4 points at the prices.csv written in initTestCase.
        check_.Execute(u"INSERT INTO datafile (datafile_id, filename) VALUES (4, '"_s + prices_ + u"')"_s);
        check_.Execute(u"INSERT INTO pricelist (pricelist_id, datafile_id, name, tablename, col_detail_code, col_producer, "
                       "col_price_prov, col_ppg_name, provider_id, for_provider) VALUES (9, 4, 'Прайс', 'prices.csv', "
                       "'CODE', 'BRAND', 'PRICE', 'GROUP', 7, 1)"_s);
    }

    QStringList Positions()
    {
        QStringList rows;
        // Covers price_raw rows of every list, sorted by the text, with '-' for a NULL price or
        // group.
        for (TDbQuery q = check_.Query(u"SELECT CONCAT_WS('|', pricelist_id, code, prd_name, IFNULL(price_prov, '-'), "
                                       "IFNULL(prodgrp, '-')) FROM price_raw ORDER BY 1"_s);
             q.Next();)
            rows << q.Text(0);
        return rows;
    }

    TLoadJob::TOutcome LoadPrices(bool resume = false, QString* message = nullptr)
    {
        // Copies the registered price kind and swaps only its factory for the failing wrapper.
        TListKind kind = *FindListKind(TListKindId::Price);
        kind.create = [](TListRecord* record, std::unique_ptr<TFileData> file) -> std::unique_ptr<TListData> {
            return std::make_unique<FailingPriceList>(record, std::move(file));
        };
        // List id 9 is the one SeedPrices() inserts.
        TLoadJob job(*session_, kind, 9, [](const TLoadTitles&) { return std::make_unique<QuietView>(); });
        if (resume) {
            std::unique_ptr<TSessionHelper> resumed = ResumeInterruptedSession(*session_, u"pricelist"_s, 9);
            // With no interrupted session for list 9, Running is returned, which no caller
            // expects.
            if (!resumed)
                return TLoadJob::TOutcome::Running;
            job.SetResumedSession(std::move(resumed));
        }
        job.Execute();
        const bool finished = job.WaitFinished();
        // The message is read while the job still exists, whether or not it finished.
        if (message)
            *message = job.Message();
        return finished ? job.Outcome() : TLoadJob::TOutcome::Running;
    }

    // Update list 20 of price list 9 by supplier article, clearing the stock first; the
    // prices file's codes are the provider's articles, and every position has stock.
    void SeedUpdate()
    {
        SeedPrices();
        // Every position of list 9 is given stock '5', and provider 7's article OC90 is tied to
        // detail 1, so the update's OC90 row matches by article.
        for (const char* sql :
             {"DELETE FROM detail", "DELETE FROM provider_articles",
              "UPDATE price_raw SET det_exist = '5' WHERE pricelist_id = 9",
              "INSERT INTO detail (detail_id, code, prd_id) VALUES (1, 'OC90', 1)",
              "INSERT INTO provider_articles (pra_prl_id, pra_detail_id, pra_provider_id, pra_article) VALUES "
              "(1, 1, 7, 'OC90')"})
            check_.Execute(QString::fromUtf8(sql));
        // isupdate holds 9, the id of the price list this datafile updates.
        check_.Execute(u"INSERT INTO datafile (datafile_id, filename, isupdate) VALUES (5, '"_s + prices_ + u"', 9)"_s);
        // The update has no producer column; rows match by col_artikul_provider only.
        check_.Execute(u"INSERT INTO pricelist (pricelist_id, datafile_id, name, tablename, col_artikul_provider, "
                       "col_price_prov, provider_id, for_provider, load_mode, clrest) VALUES (20, 5, 'Обновление', "
                       "'prices.csv', 'CODE', 'PRICE', 7, 1, 1, 1)"_s);
    }

    QString Stock()
    {
        // One string of list 9's positions as code:price:stock, for example "OC90:10.00:5", with
        // '-' for NULL stock.
        return Value(u"SELECT GROUP_CONCAT(CONCAT_WS(':', code, price_prov, IFNULL(det_exist, '-')) ORDER BY code) "
                     "FROM price_raw WHERE pricelist_id = 9"_s);
    }

    // Update list 20 of price list 9 by code and producer, with the file's discount groups.
    void SeedGroupUpdate()
    {
        SeedPrices();
        // Same file, but this update matches by code and producer and reads the GROUP column.
        check_.Execute(u"INSERT INTO datafile (datafile_id, filename, isupdate) VALUES (5, '"_s + prices_ + u"', 9)"_s);
        check_.Execute(u"INSERT INTO pricelist (pricelist_id, datafile_id, name, tablename, col_detail_code, col_producer, "
                       "col_price_prov, col_ppg_name, provider_id, for_provider) VALUES (20, 5, 'Обновление', "
                       "'prices.csv', 'CODE', 'BRAND', 'PRICE', 'GROUP', 7, 1)"_s);
    }

    QString Groups()
    {
        // Each discount group as brand:group:list, sorted, so two runs compare as text.
        return Value(u"SELECT GROUP_CONCAT(CONCAT(brand, ':', prodgrp, ':', pricelist_id) ORDER BY brand, prodgrp) "
                     "FROM tmptbl_prdgrp"_s);
    }

    TLoadJob::TOutcome LoadUpdate(bool resume = false)
    {
        TListKind kind = *FindListKind(TListKindId::PriceUpdate);
        kind.create = [](TListRecord* record, std::unique_ptr<TFileData> file) -> std::unique_ptr<TListData> {
            // Read into a local before file is handed to the wrapper's constructor.
            const int updated = file->UpdatedPricelistId();
            return std::make_unique<FailingPriceUpdate>(record, std::move(file), updated);
        };
        // The load runs for update list 20, not for price list 9.
        TLoadJob job(*session_, kind, 20, [](const TLoadTitles&) { return std::make_unique<QuietView>(); });
        if (resume) {
            // An interrupted update session is looked up under list 20.
            std::unique_ptr<TSessionHelper> resumed = ResumeInterruptedSession(*session_, u"pricelist"_s, 20);
            if (!resumed)
                return TLoadJob::TOutcome::Running;
            job.SetResumedSession(std::move(resumed));
        }
        job.Execute();
        return job.WaitFinished() ? job.Outcome() : TLoadJob::TOutcome::Running;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("VELMAR_HOME", dir_.path().toLocal8Bit());
        SetLogFileName(dir_.filePath(u"velmar.log"_s));
        App().TmpDir = dir_.path() + u"/"_s;
        QVERIFY(QFile::copy(QStringLiteral(VELMAR_DATA_DIR "/schema.ini"), dir_.filePath(u"schema.ini"_s)));
        file_ = dir_.filePath(u"parts.csv"_s);
        QFile f(file_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("CODE;BRAND;NAME;WEIGHT;TRANS\r\n"
                "OC90;KNECHT;Oil filter;300;Oil filter\r\n"
                "A1;MAHLE;Air filter;250;Air filter\r\n"
                "B1;BOSCH;Brake pad;1200;Brake pad\r\n"
                "Z9;ZETA;Spark plug;50;Spark plug\r\n");
        f.close();
        prices_ = dir_.filePath(u"prices.csv"_s);
        QFile p(prices_);
        QVERIFY(p.open(QIODevice::WriteOnly));
        // OC90 comes under KNECHT, and A1, Z9 and group G3 are new to list 9.
        p.write("CODE;BRAND;PRICE;GROUP\r\n"
                "OC90;KNECHT;11;G1\r\n"
                "A1;MAHLE;12;G2\r\n"
                "B1;BOSCH;13;G1\r\n"
                "Z9;ZETA;14;G3\r\n");
        p.close();

        db_ = std::make_unique<TestDatabase>();
        check_.Open(db_->connectionString());
        session_ = LoaderSession(*db_);
    }
    void cleanupTestCase()
    {
        DbSession().IM_Base.clear();
        session_.reset();
        check_.Close();
        db_.reset();
        SetLogFileName(QString());
    }
    void cleanup()
    {
        // Only the price-list fail point is reset here; the update tests set
        // FailingPriceUpdate::FailAt back to -1 themselves.
        FailingPriceList::FailAt = -1;
        Config() = TConfig();
    }

    void priceListFailureAtEveryStep()
    {
        RecordingPrompts prompts;
        SeedPrices();
        // Every old position goes: the guard would hold the load.
        Config().GuardRemovedPercent = 0;
        // A clean load first, giving the reference positions and the step count.
        QCOMPARE(LoadPrices(), TLoadJob::TOutcome::Loaded);
        const QStringList reference = Positions();
        // List 9's old positions are replaced by the file's four, list 8's OTHER stays, and prices
        // show two decimals.
        QCOMPARE(reference, (QStringList{u"8|OTHER|MAHLE|1.00|-"_s, u"9|A1|MAHLE|12.00|G2"_s, u"9|B1|BOSCH|13.00|G1"_s,
                                         u"9|OC90|KNECHT|11.00|G1"_s, u"9|Z9|ZETA|14.00|G3"_s}));
        // A new group of a producer gets a 0 % rate; the rate set before is kept.
        QCOMPARE(Value(u"SELECT GROUP_CONCAT(CONCAT(r.prodgrp, ':', p.prd_name, '=', r.percent) ORDER BY r.prodgrp, "
                       "p.prd_name) FROM provprodgrp_rate r JOIN producers p ON p.prd_id = r.prd_id"_s),
                 u"G1:BOSCH=0.00,G1:MAHLE=5.00,G2:MAHLE=0.00,G3:ZETA=0.00"_s);
        QVERIFY(FailingPriceList::Operations > 5);

        // Runs Operations + 1 failing loads, reseeding each time because the previous resume
        // finished the load.
        for (int step = 0; step <= FailingPriceList::Operations; ++step) {
            const QString where = u"failure before operation %1"_s.arg(step);
            SeedPrices();
            const QMap<QString, QString> before = State();
            FailingPriceList::FailAt = step;
            QVERIFY2(LoadPrices() == TLoadJob::TOutcome::Failed, qPrintable(where));
            const QMap<QString, QString> after = State();
            for (auto it = before.begin(); it != before.end(); ++it)
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(where + u": "_s + it.key()));
            // load_comment is outside State(), so it can hold the failure text while every
            // checksum matches.
            QVERIFY2(Value(u"SELECT load_comment FROM pricelist"_s).contains(u"no_such_column"_s), qPrintable(where));

            FailingPriceList::FailAt = -1;
            // The resumed load must finish with the same positions as the clean one.
            QVERIFY2(LoadPrices(true) == TLoadJob::TOutcome::Loaded, qPrintable(where));
            QVERIFY2(Positions() == reference, qPrintable(where + u"\n"_s + Positions().join(u"\n"_s)));
            // The resumed load read no row again, yet the groups are the whole file's.
            QVERIFY2(Value(u"SELECT GROUP_CONCAT(CONCAT(brand, ':', prodgrp) ORDER BY brand) FROM tmptbl_prdgrp"_s) ==
                         u"BOSCH:G1,KNECHT:G1,MAHLE:G2,ZETA:G3"_s,
                     qPrintable(where));
        }
    }

    // An update by supplier article that fails at any step, after the stock clearing too,
    // leaves the price list's stock as it was.
    void updateFailureKeepsTheStock()
    {
        RecordingPrompts prompts;
        SeedUpdate();
        const QString before = Stock();
        // Each seeded position of list 9 starts with stock 5.
        QCOMPARE(before, u"OC90:10.00:5,OLD1:20.00:5,OLD2:30.00:5"_s);
        QCOMPARE(LoadUpdate(), TLoadJob::TOutcome::Loaded);
        // After the update every stock is NULL, OC90 has the file's price 11, and OLD1 and OLD2
        // keep their prices.
        QCOMPARE(Stock(), u"OC90:11.00:-,OLD1:20.00:-,OLD2:30.00:-"_s);
        QVERIFY(FailingPriceUpdate::Operations > 5);

        // Only the stock text is compared here, not the full State().
        for (int step = 0; step <= FailingPriceUpdate::Operations; ++step) {
            const QString where = u"failure before operation %1"_s.arg(step);
            SeedUpdate();
            FailingPriceUpdate::FailAt = step;
            QVERIFY2(LoadUpdate() == TLoadJob::TOutcome::Failed, qPrintable(where));
            QVERIFY2(Stock() == before, qPrintable(where + u": "_s + Stock()));
        }
        FailingPriceUpdate::FailAt = -1;
    }

    // An update that failed at any step after its upload is resumed by the next load of
    // the same update, never by a load of the price list it updates (whose positions its
    // rows would replace). The resumed load reads no row again, yet the discount groups
    // are the whole file's.
    void updateResumedAfterAFailure()
    {
        RecordingPrompts prompts;
        SeedGroupUpdate();
        // The group update keeps the old positions and adds the file's rows, so OC90 appears under
        // both MAHLE and KNECHT.
        QCOMPARE(LoadUpdate(), TLoadJob::TOutcome::Loaded);
        const QStringList reference = Positions();
        QCOMPARE(reference, (QStringList{u"8|OTHER|MAHLE|1.00|-"_s, u"9|A1|MAHLE|12.00|G2"_s, u"9|B1|BOSCH|13.00|G1"_s,
                                         u"9|OC90|KNECHT|11.00|G1"_s, u"9|OC90|MAHLE|10.00|G1"_s,
                                         u"9|OLD1|BOSCH|20.00|G1"_s, u"9|OLD2|KNECHT|30.00|-"_s,
                                         u"9|Z9|ZETA|14.00|G3"_s}));
        const QString groups = Groups();
        // The file adds BOSCH:G1, KNECHT:G1, MAHLE:G2 and ZETA:G3 for list 9, next to the seeded
        // MAHLE:G1.
        QCOMPARE(groups, u"BOSCH:G1:9,KNECHT:G1:9,MAHLE:G1:9,MAHLE:G2:9,ZETA:G3:9"_s);

        for (int step = 0; step <= FailingPriceUpdate::Operations; ++step) {
            const QString where = u"failure before operation %1"_s.arg(step);
            SeedGroupUpdate();
            FailingPriceUpdate::FailAt = step;
            QVERIFY2(LoadUpdate() == TLoadJob::TOutcome::Failed, qPrintable(where));
            FailingPriceUpdate::FailAt = -1;
            // No interrupted session may be found under list 9.
            QVERIFY2(!ResumeInterruptedSession(*session_, u"pricelist"_s, 9), qPrintable(where));
            // Resumes the update through list 20's session.
            QVERIFY2(LoadUpdate(true) == TLoadJob::TOutcome::Loaded, qPrintable(where));
            QVERIFY2(Positions() == reference, qPrintable(where + u"\n"_s + Positions().join(u"\n"_s)));
            QVERIFY2(Groups() == groups, qPrintable(where + u": "_s + Groups()));
        }
    }

    void priceListCancelAtTheEnd()
    {
        SeedPrices();
        const QStringList old = Positions();
        const QMap<QString, QString> before = State();
        {
            RecordingPrompts prompts;
            // Ok starts the load, and Cancel answers the after-load question.
            prompts.answers = {id::Ok, id::Cancel};
            QCOMPARE(LoadPrices(), TLoadJob::TOutcome::Cancelled);
            QCOMPARE(prompts.boxes.last().caption, TLoadJob::AfterLoadCaption());
        }
        // Both the checksums and the readable positions must match the seeded ones.
        QCOMPARE(State(), before);
        QCOMPARE(Positions(), old);
    }

    // The price checks of an unattended run stop a file that fails them, with their texts;
    // the old positions stay.
    void priceChecks_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("outcome");
        // The column holds plain ints, so the outcomes are cast here and cast back in priceChecks.
        const int cancelled = int(TLoadJob::TOutcome::Cancelled);
        // One of the two rows has an empty price: 1 of 2 is 50.00 %, above the 20 % limit set in
        // priceChecks.
        QTest::newRow("invalid prices") << u"incorrect"_s
                                        << u"Количество некорректных данных в колонке \"Цена\" \nзагружаемого "
                                           "прайс-листа составляет 50.00%."_s << cancelled;
        // OC90 under MAHLE goes from the seeded 10 to 11, a 10.00 % change against the 5 %
        // threshold.
        QTest::newRow("average change") << u"change"_s
                                        << u"Данные загружаемого прайс-листа не совпадают в среднем на 10.00%."_s
                                        << cancelled;
        // Two producers (MAHLE, BOSCH) against one code (OC90). This check ends the load as
        // Failed, not Cancelled.
        QTest::newRow("producers and codes") << u"columns"_s
                                             << u"Загрузка в командном режиме отменена:\nЧисло производителей превышает "
                                                "число кодов деталей!"_s
                                             << int(TLoadJob::TOutcome::Failed);
    }
    void priceChecks()
    {
        QFETCH(QString, check);
        QFETCH(QString, text);
        QFETCH(int, outcome);
        SeedPrices();
        const QStringList old = Positions();
        QFile p(prices_);
        // Truncate rewrites the shared prices.csv for each data row.
        QVERIFY(p.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (check == u"incorrect"_s) {
            Config().CheckPriceIncorrectData = true;
            Config().PriceIncorrectDataMaxPercent = 20;
            p.write("CODE;BRAND;PRICE;GROUP\r\nOC90;MAHLE;11;G1\r\nA1;MAHLE;;G1\r\n");
        } else if (check == u"change"_s) {
            Config().CheckPriceData = true;
            Config().PriceDataDiffThres = 5;
            p.write("CODE;BRAND;PRICE;GROUP\r\nOC90;MAHLE;11;G1\r\n");
        } else {
            p.write("CODE;BRAND;PRICE;GROUP\r\nOC90;MAHLE;11;G1\r\nOC90;BOSCH;12;G1\r\n");
        }
        p.close();
        // runStarted and runInProgress are set so the load runs as an unattended run with these
        // parameters.
        App().automation = std::make_unique<Automatize>(u"pricelist_id=9,connection=Test,YES=1"_s);
        App().automation->runStarted = true;
        App().automation->runInProgress = true;
        RecordingPrompts prompts;
        QString message;
        const TLoadJob::TOutcome ended = LoadPrices(false, &message);
        // Reset before the checks, because a failing QVERIFY returns at once and would otherwise
        // leave the automation set.
        App().automation.reset();
        QVERIFY2(ended == TLoadJob::TOutcome(outcome), qPrintable(message));
        QVERIFY2(message.contains(text), qPrintable(message));
        QCOMPARE(Positions(), old);
    }
};

// Runs without a GUI application. The .moc include is needed because the QObject class is declared
// in this .cpp.
QTEST_GUILESS_MAIN(TestFailedPriceLoads)
#include "tst_failedpriceloads.moc"
