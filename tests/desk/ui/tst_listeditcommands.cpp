/*
 * Drives the main window's list-editing commands against a test database, from seeded rows to what
 * ends up stored. Each test seeds rows with check_ or insert, opens the form with OpenForm, and
 * moves the focus to a grid with Focus. It then sets up a WhenShown handler and runs a command.
 * The handler operates the dialog that the command opens, and the test checks the results right
 * after Run returns, both in the database through value() and in the form's data. OpenForm
 * installs the commands with a file chooser that always answers with the given path, so "..."
 * buttons pick that file without showing a file dialog.
 */
#include "columns/ui/listdatadlg.h"
#include "columns/ui/newprecoldlg.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "desk/maindata.h"
#include "desk/ui/afterloaddialog.h"
#include "desk/ui/listeditcommands.h"
#include "desk/ui/maincommands.h"
#include "desk/ui/mainform.h"
#include "loaders/ui/newdetailfiledlg.h"
#include "widgets/commandset.h"
#include "desktest.h"
#include "modal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::DeskTest;
using velmar::test::WhenShown;

class TestListEditCommands : public DeskTest {
    Q_OBJECT

    std::unique_ptr<TMainForm> OpenForm(const QString& chosenFile = {})
    {
        auto form = std::make_unique<TMainForm>(*session_);
        form->Open();
        // These two settings are made after Open and before OpenMainData, so the main data is
        // opened with access mode "all" and with the session's IM_Base copied into the object
        // DbSession() returns.
        session_->AccessMode = u"all"_s;
        DbSession().IM_Base = session_->IM_Base;
        form->OpenMainData();
        InstallListEditCommands(*form, {[chosenFile](QWidget*, const QString&, const QString&) { return chosenFile; },
                                        nullptr});
        form->show();
        // qWaitForWindowActive gives false on timeout; without an active window the setFocus calls
        // in Focus would not make a grid current.
        QApplication::setActiveWindow(form.get());
        if (!QTest::qWaitForWindowActive(form.get()))
            return nullptr;
        return form;
    }
    // The grid of that name takes the focus: the record commands act on it.
    static bool Focus(TMainForm& form, TGrid grid, const QString& name)
    {
        // A dialog closed just now may have left the window inactive.
        QApplication::setActiveWindow(&form);
        if (!QTest::qWaitForWindowActive(&form))
            return false;
        form.ShowGrid(grid);
        form.findChild<QAbstractItemView*>(name)->setFocus();
        // Returns false if the form never reports the grid as current within the wait. The data
        // files view is reached with TGrid::None.
        return QTest::qWaitFor([&] { return form.CurrentGrid() == grid; });
    }
    // Selects the item whose text equals caption and emits activated itself, because
    // setCurrentIndex alone emits currentIndexChanged but not activated. A missing caption fails
    // the test, but QVERIFY2 returns only from this helper, so the caller goes on.
    static void Choose(QComboBox* combo, const QString& caption)
    {
        const int item = combo->findText(caption);
        QVERIFY2(item >= 0, qPrintable(caption));
        combo->setCurrentIndex(item);
        Q_EMIT combo->activated(item);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(SetUpProcess()); }
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    // A supplier's file from registering to loaded, at the desk only: the file chosen with
    // "...", a price list mapped on its preview with a fixed producer, loaded and saved.
    void firstLoad()
    {
        // Producer id 5 reappears as prd_id in the expected pricelist row, and BOSCH is the value
        // picked in the constant column dialog.
        check_.Execute(u"INSERT INTO producers (prd_id, prd_name) VALUES (5, 'BOSCH')"_s);
        // Two rows whose codes contain spaces and whose prices use a decimal comma. After loading,
        // the test expects them as 0986452041=312.50 and F026400287=845.00: spaces dropped, the
        // comma turned into a point, and 845 given two decimals.
        const QString path = WriteFile(u"bosch.csv"_s, u"CODE;NAME;PRICE\r\n0 986 452 041;Фильтр масляный;312,50\r\n"
                                                        "F 026 400 287;Фильтр воздушный;845\r\n"_s);
        auto form = OpenForm(path);
        QVERIFY(form);

        QVERIFY(Focus(*form, TGrid::None, u"DataFiles"_s));
        // The handler only clicks "...", and the chooser from OpenForm answers with path, so the
        // new datafile row must carry that path.
        auto fileDialog = WhenShown<TNewDetailfileDlg>([](TNewDetailfileDlg* d) { d->BrowseBtn()->click(); });
        QVERIFY(form->Commands().Run(cmd::Add));
        QCOMPARE(value(u"SELECT filename FROM datafile"_s), path);
        QCOMPARE(form->Data().files.Text(u"filename"_s), path);

        QVERIFY(Focus(*form, TGrid::Prices, u"PriceGrid"_s));
        bool mapped = false;
        auto listDialog = WhenShown<TListDataDlg>([&](TListDataDlg* d) {
            QCOMPARE(d->windowTitle(), u"Редакция прайс-листа"_s);
            auto* tables = d->findChild<QComboBox*>(u"cbTables"_s);
            tables->showPopup();
            tables->hidePopup();
            Choose(tables, u"bosch.csv"_s);
            QVERIFY(d->PreviewShown());
            // Column 0 (CODE) becomes the detail code and column 2 (PRICE) the price, while NAME
            // stays unmapped. OK stays disabled until the producer constant is added below.
            Choose(d->MappingCombo(0), u"Код детали"_s);
            Choose(d->MappingCombo(2), u"Цена"_s);
            QVERIFY(!d->OkBtn()->isEnabled());
            // The handler for the constant dialog is set up before AddAction is triggered, so it
            // is waiting when that dialog opens.
            auto constant = WhenShown<TNewPreColDlg>([](TNewPreColDlg* c) {
                Choose(c->ValueCombo(), u"BOSCH"_s);
                c->OkBtn()->click();
            });
            d->AddAction()->trigger();
            QVERIFY(d->OkBtn()->isEnabled());
            mapped = true;
            d->OkBtn()->click();
        });
        QVERIFY(form->Commands().Run(cmd::Add));
        QVERIFY(mapped);
        // Expected fields: tablename bosch.csv, detail code column CODE, price column PRICE,
        // for_producer 1 and prd_id 5 from the constant.
        QCOMPARE(value(u"SELECT CONCAT_WS('|', tablename, col_detail_code, col_price_prov, for_producer, prd_id) "
                       "FROM pricelist"_s),
                 u"bosch.csv|CODE|PRICE|1|5"_s);
        QCOMPARE(form->Data().prices.Text(u"tablename"_s), u"bosch.csv"_s);

        // The after-load dialog is caught by polling activeModalWidget every 50 ms, not with
        // WhenShown. The saved flag makes SaveBtn be clicked only once even if the timer fires
        // again while the dialog is still up.
        bool saved = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<TAfterLoadDlg*>(QApplication::activeModalWidget());
            if (dialog && !saved) {
                saved = true;
                dialog->findChild<QPushButton*>(u"SaveBtn"_s)->click();
            }
        });
        poll.start(50);
        // Update runs before Run, so the command set's state takes in the price list added above.
        form->Commands().Update();
        QVERIFY(form->Commands().Run(cmd::PriceLoad));
        QVERIFY(saved);
        QCOMPARE(value(u"SELECT GROUP_CONCAT(CONCAT(code, '=', price_prov, '/', prd_name) ORDER BY code) FROM price_raw"_s),
                 u"0986452041=312.50/BOSCH,F026400287=845.00/BOSCH"_s);
    }

    // Each list grid opens the mapping dialog of its kind with its caption; "Отмена" keeps the row.
    void editOpensTheListsDialog_data()
    {
        // The grid column holds an int and is cast back to TGrid in the test, so QTest needs no
        // metatype for the enum.
        QTest::addColumn<int>("grid");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("caption");
        QTest::newRow("nomenclature") << int(TGrid::Details) << u"detaillist"_s << u"DetailGrid"_s
                                      << u"Редакция информации о файле номенклатуры"_s;
        QTest::newRow("cross") << int(TGrid::Crosses) << u"crosslist"_s << u"CrossGrid"_s
                               << u"Редакция информации о файле кроссов"_s;
        QTest::newRow("replacement") << int(TGrid::Replaces) << u"replacelist"_s << u"ReplaceGrid"_s
                                     << u"Редакция информации о файле замен"_s;
        QTest::newRow("articles") << int(TGrid::Articles) << u"provider_article_lists"_s << u"ArticleGrid"_s
                                  << u"Редакция информации об артикулах"_s;
    }
    void editOpensTheListsDialog()
    {
        QFETCH(int, grid);
        QFETCH(QString, table);
        QFETCH(QString, view);
        QFETCH(QString, caption);
        const QString path = WriteFile(u"list.csv"_s, u"A;B\r\n1;2\r\n"_s);
        const int file = insert(u"INSERT INTO datafile (filename) VALUES (%1)"_s.arg(SqlQuote(path)));
        // One datafile and one list row in the table under test, named 'Список', which is the name
        // the final check expects to survive.
        check_.Execute(u"INSERT INTO %1 (datafile_id, name, tablename) VALUES (%2, 'Список', 'list.csv')"_s.arg(table)
                           .arg(file));
        auto form = OpenForm();
        QVERIFY(form);
        QVERIFY(Focus(*form, TGrid(grid), view));
        QString shown;
        auto watch = WhenShown<TListDataDlg>([&](TListDataDlg* d) {
            shown = d->windowTitle();
            QVERIFY(d->PreviewShown());
            // The name is changed and the dialog then rejected. The final query still reading
            // 'Список' shows that rejecting stores nothing.
            d->findChild<QLineEdit*>(u"edName"_s)->setText(u"другое"_s);
            d->reject();
        });
        QVERIFY(form->Commands().Run(cmd::Edit));
        QCOMPARE(shown, caption);
        QCOMPARE(value(u"SELECT name FROM "_s + table), u"Список"_s);
    }

    // An update file is registered under the current price list; its update list's dialog
    // names the price list it updates.
    void updateFileAndItsList()
    {
        const QString prices = WriteFile(u"prices.csv"_s, u"A;B\r\n1;2\r\n"_s);
        const QString update = WriteFile(u"update.csv"_s, u"A;B\r\n1;3\r\n"_s);
        // The price list must exist and be current before the update file is added, because the
        // update file is registered under it.
        const int file = insert(u"INSERT INTO datafile (filename) VALUES (%1)"_s.arg(SqlQuote(prices)));
        const int list = insert(u"INSERT INTO pricelist (datafile_id, name, tablename) VALUES (%1, 'Прайс', "
                                "'prices.csv')"_s.arg(file));
        auto form = OpenForm(update);
        QVERIFY(form);
        QVERIFY(Focus(*form, TGrid::UpdateFiles, u"UpdateFileGrid"_s));
        QString title;
        auto add = WhenShown<TNewDetailfileDlg>([&](TNewDetailfileDlg* d) {
            title = d->windowTitle();
            d->BrowseBtn()->click();
        });
        QVERIFY(form->Commands().Run(cmd::Add));
        QCOMPARE(title, u"Новый файл обновления"_s);
        // isupdate holds the id of the price list inserted above, compared as text.
        QCOMPARE(value(u"SELECT isupdate FROM datafile WHERE filename = "_s + SqlQuote(update)), QString::number(list));
        QCOMPARE(form->Data().updateFiles.Text(u"filename"_s), update);

        QVERIFY(Focus(*form, TGrid::UpdateLists, u"UpdateListGrid"_s));
        auto mapping = WhenShown<TListDataDlg>([&](TListDataDlg* d) {
            title = d->windowTitle();
            d->reject();
        });
        QVERIFY(form->Commands().Run(cmd::Add));
        // The escaped backslash is a single backslash in the title.
        QCOMPARE(title, u"Обновление к прайс-листу prices.csv\\prices.csv"_s);
        // Still the one price list seeded above: the rejected mapping dialog adds none.
        QCOMPARE(value(u"SELECT COUNT(*) FROM pricelist"_s), u"1"_s);
    }

    // A web data file gets its one price list, named by the service; saved again, no second.
    void webFileGetsItsPriceList()
    {
        // Web source 'api' is described as 'Сервис'; that description is what the dialog shows and
        // what the datafile and price list are named after.
        check_.Execute(u"INSERT INTO www_sources (www_id, www_description) VALUES ('api', 'Сервис')"_s);
        auto form = OpenForm();
        QVERIFY(form);
        QVERIFY(Focus(*form, TGrid::None, u"DataFiles"_s));
        auto add = WhenShown<TNewDetailfileDlg>([](TNewDetailfileDlg* d) {
            // Page 1 of the dialog holds the web source fields; filling them and pressing OK
            // registers the web datafile without a chooser.
            d->Pages()->setCurrentIndex(1);
            Choose(d->Sources(), u"Сервис"_s);
            d->Login()->setText(u"user"_s);
            d->Password()->setText(u"secret"_s);
            d->OkBtn()->click();
        });
        QVERIFY(form->Commands().Run(cmd::Add));
        QCOMPARE(value(u"SELECT CONCAT_WS('|', filename, is_web, www_id, www_login) FROM datafile"_s),
                 u"Сервис|1|api|user"_s);
        // The last field compares the price list's datafile_id with the newest datafile, giving 1
        // when the list belongs to the file just added.
        QCOMPARE(value(u"SELECT CONCAT_WS('|', tablename, is_enabled, datafile_id = (SELECT MAX(datafile_id) FROM "
                       "datafile)) FROM pricelist"_s),
                 u"Сервис|1|1"_s);
        // Pressing OK on the edit dialog with nothing changed saves the file again; the count
        // after it must stay at one price list.
        auto edit = WhenShown<TNewDetailfileDlg>([](TNewDetailfileDlg* d) { d->OkBtn()->click(); });
        QVERIFY(Focus(*form, TGrid::None, u"DataFiles"_s));
        QVERIFY(form->Commands().Run(cmd::Edit));
        QCOMPARE(value(u"SELECT COUNT(*) FROM pricelist"_s), u"1"_s);
    }
};

QTEST_MAIN(TestListEditCommands)
#include "tst_listeditcommands.moc"
