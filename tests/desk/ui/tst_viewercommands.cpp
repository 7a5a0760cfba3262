// The viewers on the main window: "Открыть цены" from the price-list grid, the after-load
// dialog's "Показать... (F3)" for each kind of list, and "Выгрузить..." running in its
// thread with the command off until it ends.
#include "base/programdirs.h"
#include "catalogue/ui/producerdlg.h"
#include "catalogue/ui/sliyanieprddlg.h"
#include "db/dataset.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "desk/ui/afterloaddialog.h"
#include "desk/maindata.h"
#include "desk/ui/dictionarycommands.h"
#include "desk/ui/maincommands.h"
#include "desk/ui/mainform.h"
#include "desk/ui/viewercommands.h"
#include "loading/loadjob.h"
#include "viewers/ui/detailviewdlg.h"
#include "viewers/ui/detailviewform.h"
#include "viewers/ui/pricedlg.h"
#include "viewers/ui/priceexportcommand.h"
#include "widgets/commandset.h"
#include "desktest.h"
#include "modal.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::DeskTest;
using velmar::test::WhenShown;

// Each test seeds the database through insert and check_, opens the main form with OpenForm and
// runs a command. Modal viewers are handled by WhenShown watchers, which are kept in locals so
// they stay armed until the test ends.
class TestViewerCommands : public DeskTest {
    Q_OBJECT

    std::unique_ptr<TMainForm> OpenForm()
    {
        // Commands().Update() runs last, so the enabled state of each command reflects the opened
        // main data and the viewer commands just installed.
        auto form = std::make_unique<TMainForm>(*session_);
        form->Open();
        session_->AccessMode = u"all"_s;
        form->OpenMainData();
        InstallViewerCommands(*form);
        form->Commands().Update();
        return form;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(SetUpProcess()); }
    void init() { SetUp(); }
    void cleanup()
    {
        // The after-load dialog's viewer is reset, so a viewer set during one test does not carry
        // over into the next.
        TAfterLoadDlg::SetViewer({});
        TearDown();
    }

    void openPricesFromTheGrid()
    {
        const int file = insert(u"INSERT INTO datafile (filename) VALUES ('/srv/p.xls')"_s);
        const int price = insert(
            u"INSERT INTO pricelist (datafile_id, name, refresh_date) VALUES (%1, 'Основной', '2026-12-01 10:00:00')"_s
                .arg(file));
        // The row for pricelist 99 belongs to another list, so the expected count of 2 shows the
        // viewer reads only the selected list.
        check_.Execute(u"INSERT INTO price_raw (pricelist_id, code) VALUES (%1, 'A'), (%1, 'B'), (99, 'C')"_s.arg(price));
        auto form = OpenForm();
        QVERIFY(form->SelectList(u"pricelist"_s, price));
        // Update runs again after the grid selection, so OpenPrices is enabled for the selected
        // list.
        form->Commands().Update();
        StartTimeStamp() = u"20261213101500"_s;
        QStringList seen;
        // Records the title, the name, the refresh-date label, the provider label and the row
        // count. With no provider set, the provider label holds a single blank.
        auto watch = WhenShown<TPriceDlg>([&seen](TPriceDlg* d) {
            seen << d->windowTitle() << d->findChild<QLabel*>(u"lblName"_s)->text()
                 << d->findChild<QLabel*>(u"lblRefreshDate"_s)->text() << d->findChild<QLabel*>(u"lblProvider"_s)->text()
                 << QString::number(d->Prices().RowCount());
            // Rejecting the viewer ends its exec, so Commands().Run can return.
            d->reject();
        });
        QVERIFY(form->Commands().Run(cmd::OpenPrices));
        QCOMPARE(seen, (QStringList{u"Цены :: Полный список"_s, u"Основной"_s,
                                    u"Дата обновления: 2026-12-01 10:00:00"_s, u" "_s, u"2"_s}));
    }

    // "Показать... (F3)" after a load: the price viewer, for an update the list it updates;
    // the preview for the other kinds.
    void afterLoadViewer_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("list");  // "price", "update", "cross"
        QTest::addColumn<QString>("seen");
        QTest::newRow("price list") << u"pricelist"_s << u"price"_s << u"Цены - только измененные позиции!|Основной|2"_s;
        // The update row expects the same view as the price row: the update's data file names the
        // price list through isupdate, and the viewer shows that list.
        QTest::newRow("update") << u"pricelist"_s << u"update"_s << u"Цены - только измененные позиции!|Основной|2"_s;
        // Crosslist 7 holds one pair of parts, so the preview counts one row.
        QTest::newRow("cross list") << u"crosslist"_s << u"cross"_s << u"Кросс-лист|1"_s;
    }
    void afterLoadViewer()
    {
        QFETCH(QString, table);
        QFETCH(QString, list);
        QFETCH(QString, seen);
        const int file = insert(u"INSERT INTO datafile (filename) VALUES ('/srv/p.xls')"_s);
        const int price = insert(u"INSERT INTO pricelist (datafile_id, name) VALUES (%1, 'Основной')"_s.arg(file));
        const int updateFile =
            insert(u"INSERT INTO datafile (filename, isupdate) VALUES ('/srv/upd.xls', %1)"_s.arg(price));
        const int update = insert(u"INSERT INTO pricelist (datafile_id, name) VALUES (%1, 'Дополнение')"_s.arg(updateFile));
        check_.Execute(u"INSERT INTO producers (prd_id, prd_name) VALUES (1, 'P')"_s);
        check_.Execute(u"INSERT INTO detail (detail_id, code, prd_id) VALUES (1, 'A', 1), (2, 'B', 1)"_s);
        check_.Execute(u"INSERT INTO detail_cross (crosslist_id, detail_id1, detail_id2) VALUES (7, 1, 2)"_s);
        auto form = OpenForm();
        // The load's rows are not committed yet: the viewers read on the session's connection.
        session_->Connection().BeginTransaction();
        session_->Connection().Execute(
            u"INSERT INTO price_raw (pricelist_id, code) VALUES (%1, 'A'), (%1, 'B')"_s.arg(price));
        StartTimeStamp() = u"20261213101500"_s;
        // 7 is the crosslist_id inserted above.
        const int id = list == u"price"_s ? price : list == u"update"_s ? update : 7;
        QString shown;
        // Both watchers are armed, and only the one whose dialog type appears fires, so shown
        // holds whichever viewer opened.
        auto prices = WhenShown<TPriceDlg>([&shown](TPriceDlg* d) {
            shown = QStringList{d->windowTitle(), d->findChild<QLabel*>(u"lblName"_s)->text(),
                                QString::number(d->Prices().RowCount())}
                        .join(u'|');
            d->reject();
        });
        auto preview = WhenShown<TDetailViewDlg>([&shown](TDetailViewDlg* d) {
            shown = d->windowTitle() + u'|' + QString::number(d->Rows()->RowCount());
            d->reject();
        });
        TAfterLoadDlg dialog({u"Загрузка прошла успешно."_s, QString(), false, table, id, {}}, form.get());
        QPushButton* show = dialog.findChild<QPushButton*>(u"ShowBtn"_s);
        QVERIFY(show->isEnabled());
        show->click();
        // The click returns after the viewer was rejected, so rolling back here drops the
        // uncommitted rows only after they were read.
        session_->Connection().Rollback();
        QCOMPARE(shown, seen);
    }

    // "Детали" of the producer dictionary: the parts viewer of the current producer.
    void producerDetails()
    {
        check_.Execute(u"INSERT INTO producers (prd_id, prd_name) VALUES (1, 'ВОЛГАМАШ'), (2, 'ORVAN')"_s);
        // Two parts belong to ВОЛГАМАШ and one to ORVAN, so the expected count of 2 shows the
        // viewer is limited to the current producer.
        check_.Execute(u"INSERT INTO detail (code, prd_id) VALUES ('A1', 1), ('A2', 1), ('B1', 2)"_s);
        auto form = OpenForm();
        InstallDictionaryCommands(form->Commands(), *session_, *form, ProducerDetailsViewer(*session_));
        form->Commands().Update();
        QStringList seen;
        auto details = WhenShown<TDetailViewForm>([&seen](TDetailViewForm* d) {
            seen << d->findChild<QLineEdit*>(u"producerEdit"_s)->text() << QString::number(d->Parts().RowCount());
            d->reject();
        });
        // Run blocks in the dictionary's exec, and triggering cmDetails opens the parts viewer as
        // a nested modal that the details watcher handles. Only then is the dictionary rejected.
        auto producers = WhenShown<TProducerDlg>([](TProducerDlg* d) {
            d->MainQuery()->Locate(u"prd_name"_s, u"ВОЛГАМАШ"_s);
            QVERIFY(d->cmDetails()->isEnabled());
            d->cmDetails()->trigger();
            d->reject();
        });
        QVERIFY(form->Commands().Run(cmd::Producers));
        QCOMPARE(seen, (QStringList{u"ВОЛГАМАШ"_s, u"2"_s}));
    }

    // A merge chosen in the dictionary runs on the session's connection after the dictionary
    // closed; the window's producer list is read again once it has ended, not meanwhile.
    void producerMergeRereadsTheListWhenItEnds()
    {
        check_.Execute(u"INSERT INTO producers (prd_id, prd_name) VALUES (2, 'Bosh'), (3, 'Bosch')"_s);
        auto form = OpenForm();
        InstallDictionaryCommands(form->Commands(), *session_, *form, {});
        form->Commands().Update();
        TDataSet& producers = form->Data().producers;
        // Before the merge the window's producer list still contains Bosh.
        QVERIFY(producers.Locate(u"prd_name"_s, u"Bosh"_s));
        // QVERIFY inside this lambda returns only from the lambda, so a missing item marks the
        // test as failed without stopping the chooser's steps.
        const auto pick = [](QWidget* d, const char* list, const QString& name) {
            auto* w = d->findChild<QListWidget*>(QLatin1String(list));
            const auto items = w->findItems(name, Qt::MatchExactly);
            QVERIFY(!items.isEmpty());
            w->setCurrentItem(items.first());
        };
        // Picks Bosh in lbxLishnie and Bosch in lbxSkemslit, adds the pair, then confirms.
        auto chooser = WhenShown<TSliyaniePrdDlg>([&pick](TSliyaniePrdDlg* d) {
            pick(d, "lbxLishnie", u"Bosh"_s);
            pick(d, "lbxSkemslit", u"Bosch"_s);
            d->findChild<QPushButton*>(u"AddBtn"_s)->click();
            d->findChild<QPushButton*>(u"OkBtn"_s)->click();
        });
        auto dictionary = WhenShown<TProducerDlg>([](TProducerDlg* d) {
            QVERIFY(d->Producers().Locate(u"prd_name"_s, u"Bosh"_s));
            d->cmSliyanieProd()->trigger();
        });
        QVERIFY(form->Commands().Run(cmd::Producers));
        // The merge ends asynchronously, so the re-read list is polled for up to 30 seconds until
        // Bosh is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!producers.Locate(u"prd_name"_s, u"Bosh"_s), 30000);
        QVERIFY(producers.Locate(u"prd_name"_s, u"Bosch"_s));
        // check_ confirms on the database itself that no producer named Bosh remains.
        QCOMPARE(check_.QueryValue(u"SELECT COUNT(*) FROM producers WHERE prd_name = 'Bosh'"_s), u"0"_s);
    }

    void exportRunsInItsThread()
    {
        for (const QString& name : {u"Альфа"_s, u"Бета"_s, u"Гамма"_s})
            check_.Execute(u"INSERT INTO provider (short_name) VALUES (%1)"_s.arg(SqlQuote(name)));
        // Writes the export template to the program's data file. SLEEP(0.3) per row keeps the
        // query running long enough for the running state to be observed, and $PROVIDERS$ is
        // filled in with the chosen ids.
        QFile templ(ProgramDirs().DataFile(u"exportpricelist.sql"_s));
        QVERIFY(templ.open(QIODevice::WriteOnly));
        templ.write("SELECT short_name, SLEEP(0.3) AS s FROM provider WHERE provider_id IN ($PROVIDERS$) "
                    "ORDER BY provider_id");
        templ.close();
        auto form = OpenForm();
        auto* exporter = form->findChild<TPriceExportCommand*>();
        QVERIFY(exporter);
        const QString path = files_->filePath(u"prices.txt"_s);
        // The choice and the path are supplied directly, so no dialogs open. Ids 1 and 3 select
        // Альфа and Гамма.
        exporter->AskChoice = [] { return std::optional<TExportChoice>(TExportChoice{{1, 3}, u"1"_s, u"1"_s, u"1"_s}); };
        exporter->AskPath = [path] { return path; };
        QSignalSpy ended(exporter, &TPriceExportCommand::Ended);
        QAction* command = form->Commands().Action(cmd::ExportPrice);
        QVERIFY(command->isEnabled());
        QVERIFY(form->Commands().Run(cmd::ExportPrice));
        // The window goes on while the rows are read; a second export waits for the first.
        QVERIFY(exporter->IsRunning());
        // While the export runs, its command is disabled and a second Run is refused.
        QVERIFY(!command->isEnabled());
        QVERIFY(!form->Commands().Run(cmd::ExportPrice));
        QVERIFY(ended.wait(20000));
        QVERIFY(command->isEnabled());
        QFile out(path);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // The file is CP1251. Each field, the last one included, is followed by a tab, and SLEEP
        // contributes the value 0 in column s.
        QCOMPARE(out.readAll(), ToCp1251(u"short_name\ts\t\nАльфа\t0\t\nГамма\t0\t\n"_s));
        // The final message reports the number of exported rows, 2.
        QCOMPARE(prompts_->boxes.last().text, u"Экспорт успешно завершен! (Записей - 2)"_s);
        QFile log(ProgramDirs().state + u"/exportpricelist_sql.log"_s);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The SQL log shows the placeholder replaced by the chosen ids.
        QVERIFY(log.readAll().contains("IN (1, 3)"));
    }
};

// QTEST_MAIN runs the private slots under a QApplication, and the moc include is needed for the
// Q_OBJECT class defined in this file.
QTEST_MAIN(TestViewerCommands)
#include "tst_viewercommands.moc"
