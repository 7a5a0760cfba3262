// The unattended run of the desktop program inside the main window: the lists of the
// parameters loaded through "Загрузить" at the first activation, against the private server.
#include "automation/automatize.h"
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/codepage.h"
#include "base/config.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "desk/maindata.h"
#include "desk/ui/afterloaddialog.h"
#include "desk/ui/mainform.h"
#include "desk/ui/unattendedrun.h"
#include "loading/loadjob.h"
#include "desktest.h"
#include "sessionprompts.h"
#include "settingsstore.h"
#include "testdatabase.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velmar;
using velmar::test::SessionPrompts;
using velmar::test::SiteOf;
using velmar::test::TestDatabase;
using velmar::test::TestSettingsStore;
using velmar::test::DeskTest;

class TestUnattended : public DeskTest {
    Q_OBJECT

    // A price list of one position on a text file of the test.
    int RegisterPrices(const QString& name, int isupdate = 0)
    {
        const QString path = WriteFile(name, QStringLiteral("Код;Производитель;Цена\r\nOC90;KNECHT;10\r\n"));
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename, isupdate) VALUES (%1, %2)")
                                    .arg(SqlQuote(path), isupdate ? QString::number(isupdate) : QStringLiteral("NULL")));
        return insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name, tablename, col_detail_code, col_producer, "
                                     "col_price_prov) VALUES (%1, %2, %3, 'Код', 'Производитель', 'Цена')")
                          .arg(file)
                          .arg(SqlQuote(name), SqlQuote(name)));
    }

    int RegisterNomenclature()
    {
        const QString path = WriteFile(QStringLiteral("parts.csv"), QStringLiteral("CODE;BRAND;NAME\r\nOC90;KNECHT;Фильтр\r\n"));
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES (%1)").arg(SqlQuote(path)));
        return insert(QStringLiteral("INSERT INTO detaillist (datafile_id, name, tablename, col_detail_code, "
                                     "col_producer, col_detail_name) VALUES (%1, 'Номенклатура', 'parts.csv', "
                                     "'CODE', 'BRAND', 'NAME')")
                          .arg(file));
    }

    bool Loaded(const QString& table, int id)
    {
        return value(QStringLiteral("SELECT refresh_date IS NOT NULL FROM %1 WHERE %1_id = %2").arg(table).arg(id)) ==
               QLatin1String("1");
    }

    std::unique_ptr<TMainForm> OpenForm()
    {
        auto form = std::make_unique<TMainForm>(*session_);
        form->Open();
        return form;
    }

    // The window shown, its first activation and the dispatch of the run awaited.
    static bool Activate(TMainForm& form, TUnattendedRun& run)
    {
        QSignalSpy dispatched(&run, &TUnattendedRun::Dispatched);
        form.show();
        return dispatched.wait(60000);
    }

    // Waits until the window has closed itself or the time is over.
    static bool ClosesWithin(TMainForm& form, int ms)
    {
        return QTest::qWaitFor([&] { return !form.isVisible(); }, ms);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(SetUpProcess()); }

    void init()
    {
        SetUp();
        check_.Execute(QStringLiteral("INSERT IGNORE INTO producers (prd_name, isnew) VALUES ('KNECHT', 0)"));
        check_.Execute(QStringLiteral("INSERT IGNORE INTO producer_names (prd_id, name) SELECT prd_id, prd_name FROM producers "
                                      "WHERE prd_name = 'KNECHT'"));
    }
    void cleanup()
    {
        TearDown();
        Config() = TConfig();
    }

    // The numbered price lists, then "pricelist_id", one after the other; a list whose
    // "Загрузить" is disabled (its mapping is not complete) counts as finished and the next
    // one is loaded; the window closes itself after the last load.
    void priceListSeries()
    {
        const int first = RegisterPrices(QStringLiteral("a.csv"));
        const int unmapped = RegisterPrices(QStringLiteral("b.csv"));
        const int last = RegisterPrices(QStringLiteral("c.csv"));
        check_.Execute(QStringLiteral("UPDATE pricelist SET col_producer = NULL WHERE pricelist_id = %1").arg(unmapped));
        App().automation = std::make_unique<Automatize>(
            QStringLiteral("pricelist_id_1=%1,pricelist_id_2=%2,pricelist_id=%3,connection=Test,YES=1,close=1")
                .arg(first)
                .arg(unmapped)
                .arg(last));
        auto form = OpenForm();
        TUnattendedRun run(*form, *App().automation);
        QList<int> ended;
        connect(form.get(), &TMainForm::LoadEnded, this,
                [&] { ended << int(form->Data().prices.Int(QStringLiteral("pricelist_id"))); });
        QVERIFY(Activate(*form, run));
        QCOMPARE(ended, (QList<int>{first, last}));
        QVERIFY(Loaded(QStringLiteral("pricelist"), first));
        QVERIFY(!Loaded(QStringLiteral("pricelist"), unmapped));
        QVERIFY(Loaded(QStringLiteral("pricelist"), last));
        QVERIFY(ClosesWithin(*form, 10000));
        QFile log(tmp_.filePath(QStringLiteral("velmar.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(FromCp1251(log.readAll()).contains(QStringLiteral("Команда \"Загрузить\" недоступна")));
    }

    // "pricelist_id_3" without "pricelist_id_2" is not read: only the first list is loaded.
    void gapInTheNumbersEndsTheSeries()
    {
        const int first = RegisterPrices(QStringLiteral("a.csv"));
        const int third = RegisterPrices(QStringLiteral("c.csv"));
        App().automation = std::make_unique<Automatize>(
            QStringLiteral("pricelist_id_1=%1,pricelist_id_3=%2,connection=Test,YES=1").arg(first).arg(third));
        auto form = OpenForm();
        TUnattendedRun run(*form, *App().automation);
        QVERIFY(Activate(*form, run));
        QVERIFY(Loaded(QStringLiteral("pricelist"), first));
        QVERIFY(!Loaded(QStringLiteral("pricelist"), third));
        // Without "close" the window stays.
        QVERIFY(!ClosesWithin(*form, 4000));
    }

    // UpdateOnly: a list whose file has not changed since its last load is skipped and the
    // series goes on; with the skipped list last and close set, the window closes itself.
    void updateOnlySkipsAndGoesOn()
    {
        const int changed = RegisterPrices(QStringLiteral("a.csv"));
        const int unchanged = RegisterPrices(QStringLiteral("b.csv"));
        check_.Execute(QStringLiteral("UPDATE pricelist SET loaded_file_date = %1 WHERE pricelist_id = %2")
                           .arg(FormatSqlDateTime(GetFileWriteTime(files_->filePath(QStringLiteral("b.csv")))))
                           .arg(unchanged));
        App().automation = std::make_unique<Automatize>(
            QStringLiteral("pricelist_id_1=%1,pricelist_id_2=%2,connection=Test,YES=1,close=1,UpdateOnly=60")
                .arg(changed)
                .arg(unchanged));
        auto form = OpenForm();
        TUnattendedRun run(*form, *App().automation);
        QVERIFY(Activate(*form, run));
        QVERIFY(Loaded(QStringLiteral("pricelist"), changed));
        QVERIFY(!Loaded(QStringLiteral("pricelist"), unchanged));
        QVERIFY(ClosesWithin(*form, 10000));
    }

    // close=1 without YES=1: the after-load dialog waits for the operator and the window
    // stays open; the run's "mode" is used and never stored, also when the dialog saves
    // the settings.
    void closeWithoutConfirmationWaits()
    {
        TConfig stored;
        stored.DetaliUpdateMode = 1;
        stored.Save();
        const int list = RegisterNomenclature();
        App().automation =
            std::make_unique<Automatize>(QStringLiteral("detaillist_id=%1,connection=Test,mode=2,close=1").arg(list));
        auto form = OpenForm();
        TUnattendedRun run(*form, *App().automation);
        bool asked = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<TAfterLoadDlg*>(QApplication::activeModalWidget());
            if (!dialog || asked)
                return;
            asked = true;
            dialog->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        });
        poll.start(50);
        QSignalSpy ended(form.get(), &TMainForm::LoadEnded);
        QVERIFY(Activate(*form, run));
        QVERIFY(ended.wait(60000));
        QVERIFY(asked);
        QVERIFY(Loaded(QStringLiteral("detaillist"), list));
        QCOMPARE(Config().DetaliUpdateMode, 2);
        QCOMPARE(QSettings(QStringLiteral("Norvex"), QStringLiteral("Velmar")).value(QStringLiteral("DetaliUpdateMode")).toInt(), 1);
        QVERIFY(!run.CloseTimer().isActive());
        QVERIFY(!ClosesWithin(*form, 4000));
    }

    // SHIFT held as the window first shows: the run is cancelled with a notice, nothing loads.
    void shiftCancels()
    {
        const int list = RegisterNomenclature();
        App().automation =
            std::make_unique<Automatize>(QStringLiteral("detaillist_id=%1,connection=Test,YES=1,close=1").arg(list));
        auto form = OpenForm();
        TUnattendedRun run(*form, *App().automation);
        run.SetShiftHeld([] { return true; });
        QVERIFY(Activate(*form, run));
        QTest::qWait(1500);
        QCOMPARE(prompts_->boxes.size(), 1);
        QCOMPARE(prompts_->boxes.first().text, QStringLiteral("Автоматический режим отменен - нажат SHIFT!"));
        QCOMPARE(prompts_->boxes.first().caption, QStringLiteral("Velmar"));
        QVERIFY(App().automation->connection.isEmpty());
        QVERIFY(!App().automation->runInProgress);
        QVERIFY(!Loaded(QStringLiteral("detaillist"), list));
        QVERIFY(form->isVisible());
    }

    // An update list is found by its own data file, which must update the price list given
    // with it: the list of a second update file loads; a pair with another price list does not.
    void updatePair_data()
    {
        QTest::addColumn<bool>("ownPriceList");
        QTest::newRow("its price list") << true;
        QTest::newRow("another price list") << false;
    }
    void updatePair()
    {
        QFETCH(bool, ownPriceList);
        const int prices = RegisterPrices(QStringLiteral("main.csv"));
        const int other = RegisterPrices(QStringLiteral("other.csv"));
        RegisterPrices(QStringLiteral("upd1.csv"), prices);
        const int update = RegisterPrices(QStringLiteral("upd2.csv"), prices);
        App().automation = std::make_unique<Automatize>(QStringLiteral("updpricelist_id=%1,pricelist_id=%2,connection=Test,YES=1")
                                                            .arg(update)
                                                            .arg(ownPriceList ? prices : other));
        auto form = OpenForm();
        TUnattendedRun run(*form, *App().automation);
        QSignalSpy ended(form.get(), &TMainForm::LoadEnded);
        QVERIFY(Activate(*form, run));
        if (ownPriceList) {
            QVERIFY(ended.wait(60000));
            QCOMPARE(ended.first().first().value<TLoadJob::TOutcome>(), TLoadJob::TOutcome::Loaded);
            QVERIFY(Loaded(QStringLiteral("pricelist"), update));
        } else {
            QVERIFY(!ended.wait(2500));
            QVERIFY(!Loaded(QStringLiteral("pricelist"), update));
        }
    }

    // The run's mode is not stored: every save while it lasts writes the stored one.
    void runModeIsNotSaved()
    {
        TConfig& config = Config();
        config.DetaliUpdateMode = 1;
        config.Save();
        config.SetRunUpdateMode(2);
        config.SetRunUpdateMode(0);
        config.ConfirmPriceLoad = true;
        config.Save();
        QSettings store(QStringLiteral("Norvex"), QStringLiteral("Velmar"));
        QCOMPARE(store.value(QStringLiteral("DetaliUpdateMode")).toInt(), 1);
        QCOMPARE(store.value(QStringLiteral("ConfirmPriceLoad")).toInt(), 1);
        QCOMPARE(config.DetaliUpdateMode, 0);
        config.Load();
        QCOMPARE(config.DetaliUpdateMode, 1);
    }
};

QTEST_MAIN(TestUnattended)
#include "tst_unattended.moc"
