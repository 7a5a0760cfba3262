/*
 * Tests of the main desk window. Each test seeds the test database with files, lists and sessions,
 * then opens a TMainForm through OpenForm. It checks what the window shows and enables, and which
 * messages it raises through the recorded prompts. The load tests press the after-load dialog's
 * buttons from a timer or a shown-hook while the load command blocks. They then read the database
 * to see whether the load was kept.
 */
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/codepage.h"
#include "base/config.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "desk/maindata.h"
#include "desk/ui/afterloaddialog.h"
#include "desk/ui/maincommands.h"
#include "desk/ui/mainform.h"
#include "loading/sessionhelper.h"
#include "widgets/commandset.h"
#include "widgets/datasetmodel.h"
#include "desktest.h"
#include "modal.h"
#include "sessionprompts.h"
#include "settingsstore.h"
#include "testdatabase.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace velmar;
using velmar::test::SessionPrompts;
using velmar::test::SiteOf;
using velmar::test::TestDatabase;
using velmar::test::TestSettingsStore;
using velmar::test::DeskTest;

class TestMainWindow : public DeskTest {
    Q_OBJECT

    std::unique_ptr<TMainForm> OpenForm(const QString& mode = QStringLiteral("all"), const QString& user = {})
    {
        // The form opens on the shared test session, so access settings written to that session
        // after Open still reach the data read that follows.
        auto form = std::make_unique<TMainForm>(*session_);
        form->Open();
        // An empty user keeps whatever login the session already has; only the mode is always
        // overwritten.
        if (!user.isEmpty())
            session_->AccessUser = user;
        session_->AccessMode = mode;
        // The access user and mode must be set before this call, because the file tree and tab
        // visibility are decided while the main data are read.
        form->OpenMainData();
        // Refreshes enabled and visible states of the commands, so a test reading an action right
        // after opening sees the state of the data just read.
        form->Commands().Update();
        return form;
    }

    // A nomenclature list of two rows on a text file of the test, its producers known (the
    // load asks nothing about new ones).
    int RegisterNomenclature()
    {
        // Two data rows under a header, separated by CRLF, so a load of this list yields two
        // parts.
        const QString path = WriteFile(QStringLiteral("parts.csv"),
                                        QStringLiteral("CODE;BRAND;NAME\r\nOC90;KNECHT;Фильтр\r\nW712;MANN;Фильтр масляный\r\n"));
        // INSERT IGNORE skips a producer row that the database already has instead of failing the
        // test.
        check_.Execute(QStringLiteral("INSERT IGNORE INTO producers (prd_name) VALUES ('KNECHT'), ('MANN')"));
        // The path is quoted as an SQL literal; insert returns the new datafile id, which the
        // detaillist row below refers to.
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES (%1)").arg(SqlQuote(path)));
        return insert(QStringLiteral("INSERT INTO detaillist (datafile_id, name, tablename, col_detail_code, "
                                     "col_producer, col_detail_name) VALUES (%1, 'Номенклатура', 'parts.csv', "
                                     "'CODE', 'BRAND', 'NAME')")
                          .arg(file));
    }

    QStringList BoxTexts() const
    {
        // Keeps only the message texts, in the order the prompts recorded them, so tests can
        // compare the last one or join them all into a failure message.
        QStringList texts;
        for (const auto& box : prompts_->boxes)
            texts << box.text;
        return texts;
    }

    // The files of the tree as "group: file (image)".
    static QStringList TreeRows(const QTreeView* tree)
    {
        QStringList rows;
        // The model has two levels: top-level rows are groups, and their children are files.
        const QAbstractItemModel* model = tree->model();
        for (int g = 0; g < model->rowCount(); ++g) {
            const QModelIndex group = model->index(g, 0);
            for (int f = 0; f < model->rowCount(group); ++f) {
                // Column 1 of a child holds the file name, and column 0 carries the value compared
                // in parentheses under Qt::UserRole; a group with no children adds nothing.
                rows << group.data().toString() + QStringLiteral(": ") +
                            model->index(f, 1, group).data().toString() + QStringLiteral(" (") +
                            model->index(f, 0, group).data(Qt::UserRole).toString() + QLatin1Char(')');
            }
        }
        return rows;
    }

private Q_SLOTS:
    // Process-wide setup must succeed once, or no test in the class runs.
    void initTestCase() { QVERIFY(SetUpProcess()); }
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    // What an operator sees depends on the mode: in "all" everything but root's files and
    // the update files; otherwise only his own files and the price lists.
    void filesAndTabsByMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("rows");
        // True when the tabs beyond the first, the fourth tree column, the "Справочники" menu and
        // the Config command are expected to show.
        QTest::addColumn<bool>("otherTabs");
        QTest::newRow("all") << QStringLiteral("all")
                             << QStringList{QStringLiteral("/srv/PRICES: abc.xlsx (1)"),
                                            QStringLiteral("/srv/PRICES: zeta.dbf (0)"),
                                            QStringLiteral("C:\\PRICES: abc.xlsx (1)")}
                             << true;
        // A mode other than "all" keeps only the files whose owner equals the login, so only the
        // backslash path owned by o'brien remains.
        QTest::newRow("own files") << QStringLiteral("price_upload")
                                   << QStringList{QStringLiteral("C:\\PRICES: abc.xlsx (1)")} << false;
    }
    void filesAndTabsByMode()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, rows);
        QFETCH(bool, otherTabs);
        // The apostrophe checks that the owner filter quotes the login.
        const QString login = QStringLiteral("o'brien");
        // In SQL, '\\\\' in the C++ literal becomes '\\', which MySQL reads as one backslash, and
        // 'o\\'brien' becomes o'brien, matching the login above. The root-owned file must never
        // appear, and ivan's shows only in mode "all".
        check_.Execute(QStringLiteral("INSERT INTO datafile (filename, file_owner) VALUES "
                                      "('/srv/PRICES/ZETA.DBF', NULL), ('/srv/PRICES/ABC.XLSX', 'ivan'), "
                                      "('C:\\\\PRICES\\\\ABC.XLSX', 'o\\'brien'), ('/root/secret.xls', 'root')"));
        // An update file, which must not show in the tree in any mode.
        check_.Execute(QStringLiteral("INSERT INTO datafile (filename, isupdate) VALUES ('/srv/upd.xls', 1)"));
        auto form = OpenForm(mode, login);
        const auto* tree = form->findChild<QTreeView*>(QStringLiteral("DataFiles"));
        QCOMPARE(TreeRows(tree), rows);
        const auto* lists = form->findChild<QTabWidget*>(QStringLiteral("ListTabs"));
        // The first list tab shows in every mode.
        QVERIFY(lists->isTabVisible(0));
        for (int tab = 1; tab < lists->count(); ++tab)
            QCOMPARE(lists->isTabVisible(tab), otherTabs);
        // The fourth tree column is hidden exactly when the other tabs are.
        QCOMPARE(tree->isColumnHidden(3), !otherTabs);
        // Menus are matched by title; a missing menu makes this loop check nothing.
        for (QMenu* menu : form->menuBar()->findChildren<QMenu*>()) {
            if (menu->title() == QStringLiteral("Справочники"))
                QCOMPARE(menu->menuAction()->isVisible(), otherTabs);
        }
        QCOMPARE(form->Commands().Action(cmd::Config)->isVisible(), otherTabs);
    }

    // Locating a list moves the file list and the list grid; failures say which record.
    void selectList()
    {
        // Two files are inserted so that locating the cross list must move the file cursor to the
        // first one specifically.
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/a.csv')"));
        insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/b.csv')"));
        const int cross = insert(QStringLiteral("INSERT INTO crosslist (datafile_id, name) VALUES (%1, 'Кроссы A')").arg(file));
        // A root-owned file is filtered out of the window's data, so a list under it cannot be
        // located.
        const int hidden = insert(QStringLiteral("INSERT INTO datafile (filename, file_owner) VALUES ('/r.csv', 'root')"));
        const int orphan = insert(QStringLiteral("INSERT INTO crosslist (datafile_id, name) VALUES (%1, 'x')").arg(hidden));
        auto form = OpenForm();
        QVERIFY(form->SelectList(QStringLiteral("crosslist"), cross));
        QCOMPARE(form->Data().files.Text(QStringLiteral("filename")), QStringLiteral("/srv/a.csv"));
        QCOMPARE(form->Data().crosses.Text(QStringLiteral("name")), QStringLiteral("Кроссы A"));
        QCOMPARE(form->CurrentGrid(), TGrid::Crosses);
        QVERIFY(prompts_->boxes.isEmpty());

        // The list row exists, but its datafile is hidden, so locating fails at the file step and
        // the message names datafile with the hidden id.
        QVERIFY(!form->SelectList(QStringLiteral("crosslist"), orphan));
        QCOMPARE(BoxTexts().last(),
                 QStringLiteral("Не удалось локализовать запись в таблице 'datafile' с datafile_id='%1'").arg(hidden));
        QCOMPARE(prompts_->boxes.last().caption, QStringLiteral("Внимание!"));
        // The warning is shown with a 10000 ms timeout.
        QCOMPARE(prompts_->boxes.last().timeoutMs, 10000);
        // Id 77 matches no detail list, so no datafile id is found, and the message carries an
        // empty datafile_id.
        QVERIFY(!form->SelectList(QStringLiteral("detaillist"), 77));
        QCOMPARE(BoxTexts().last(), QStringLiteral("Не удалось локализовать запись в таблице 'datafile' с datafile_id=''"));

        // A list added since the window read its lists.
        QVERIFY(form->SelectList(QStringLiteral("crosslist"), cross));
        // The row is inserted after the window read its lists, so the file step succeeds but the
        // list step fails, and the message names crosslist and the new list_id.
        const int added = insert(QStringLiteral("INSERT INTO crosslist (datafile_id, name) VALUES (%1, 'y')").arg(file));
        QVERIFY(!form->SelectList(QStringLiteral("crosslist"), added));
        QCOMPARE(BoxTexts().last(),
                 QStringLiteral("Не удалось локализовать лист запись в таблице 'crosslist' с list_id='%1'").arg(added));
    }

    // The lists of the file chosen show with their first row current: "Загрузить" works as
    // soon as the grid has the focus, without a click on a row.
    void firstListRowIsCurrent()
    {
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/a.csv')"));
        insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name, col_detail_code, col_producer) "
                              "VALUES (%1, 'Первый', 'A', 'B'), (%1, 'Второй', 'A', 'B')").arg(file));
        auto form = OpenForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Focus goes to the tree first, so moving it to the price grid below is a real focus
        // change the form can react to.
        auto* tree = form->findChild<QTreeView*>();
        tree->setFocus();
        auto* prices = form->findChild<QTableView*>(QStringLiteral("PriceGrid"));
        // QTRY waits while the event loop runs, since the grid fills after the file is chosen.
        QTRY_COMPARE(prices->model()->rowCount(), 2);
        QCOMPARE(prices->currentIndex().row(), 0);
        prices->setFocus();
        QTRY_COMPARE(form->CurrentGrid(), TGrid::Prices);
        // Command states are recomputed on demand, so the price-load check needs this refresh
        // after the focus change.
        form->Commands().Update();
        QVERIFY(form->Commands().Action(cmd::PriceLoad)->isEnabled());
        QCOMPARE(form->Data().prices.CurrentRow(), 0);
    }

    // A web source's data file turns off the list and update grids only.
    void webSourceTurnsOffTheListGrids()
    {
        // The web flag is set on a datafile whose name is not a path.
        const int web = insert(QStringLiteral("INSERT INTO datafile (filename, is_web) VALUES ('service', 1)"));
        const int list = insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name) VALUES (%1, 'Веб')").arg(web));
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/a.csv')"));
        const int plain = insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name) VALUES (%1, 'Файл')").arg(file));
        auto form = OpenForm();
        QTableView providers;
        // A grid registered from outside the form is kept to show that web sources leave non-list
        // grids enabled.
        form->RegisterGrid(&providers, form->Data().providers, TGrid::Providers);
        const auto* prices = form->findChild<QTableView*>(QStringLiteral("PriceGrid"));
        QVERIFY(form->SelectList(QStringLiteral("pricelist"), list));
        // Choosing the web list disables the price grid; choosing the plain list below enables it
        // again.
        QVERIFY(!prices->isEnabled());
        QVERIFY(providers.isEnabled());
        QVERIFY(form->SelectList(QStringLiteral("pricelist"), plain));
        QVERIFY(prices->isEnabled());
    }

    // The record commands act on the grid that had the focus last, through the handler its
    // window part set; a grid without one leaves the command disabled.
    void recordCommandsFollowTheFocusedGrid()
    {
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/a.csv')"));
        const int cross = insert(QStringLiteral("INSERT INTO crosslist (datafile_id, name) VALUES (%1, 'К')").arg(file));
        auto form = OpenForm();
        QStringList ran;
        // Handlers are keyed by grid and command: Edit is served only on the cross grid, and Add
        // only when no grid has focus.
        form->SetRecordHandler(TGrid::Crosses, TMainForm::TRecordCommand::Edit, [&] { ran << QStringLiteral("edit"); });
        form->SetRecordHandler(TGrid::None, TMainForm::TRecordCommand::Add, [&] { ran << QStringLiteral("add file"); });
        QVERIFY(form->SelectList(QStringLiteral("crosslist"), cross));
        QVERIFY(form->Commands().Run(cmd::Edit));
        // No Delete handler is set for any grid, so Run reports failure.
        QVERIFY(!form->Commands().Run(cmd::Delete));
        // The Add handler belongs to TGrid::None, not to the cross grid currently followed, so it
        // is not run here.
        QVERIFY(!form->Commands().Run(cmd::Add));
        auto* pages = form->findChild<QTabWidget*>(QStringLiteral("Pages"));
        auto* lists = form->findChild<QTabWidget*>(QStringLiteral("ListTabs"));
        pages->setCurrentIndex(1);
        lists->setCurrentIndex(0);
        // ShowGrid switches both tab widgets, whatever they showed, to the page and tab holding
        // the cross grid: page 0, list tab 2.
        form->ShowGrid(TGrid::Crosses);
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(lists->currentIndex(), 2);
        form->show();
        // Focus changes only count in an active window, so the form is shown and activated before
        // focusing the tree.
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->findChild<QTreeView*>(QStringLiteral("DataFiles"))->setFocus();
        // With the file tree focused, no grid is current, and the TGrid::None handler applies.
        QTRY_COMPARE(form->CurrentGrid(), TGrid::None);
        QVERIFY(form->Commands().Run(cmd::Add));
        // Both handlers ran once each, in command order; the failed Delete and the early Add added
        // nothing.
        QCOMPARE(ran, (QStringList{QStringLiteral("edit"), QStringLiteral("add file")}));
    }

    // A table that cannot be read is named in the error.
    void openMainDataNamesTheFailingTable()
    {
        auto form = OpenForm();
        // The table is dropped after a first successful read, so only the second read fails.
        check_.Execute(QStringLiteral("DROP TABLE detail_univers"));
        // Clears messages from the first open, so the count below covers only the failing read.
        prompts_->boxes.clear();
        // The read stops at the missing table, and the message names it as the last table tried.
        QVERIFY(!form->OpenMainData());
        QCOMPARE(prompts_->boxes.size(), 1);
        QVERIFY2(BoxTexts().first().startsWith(
                     QStringLiteral("Не могу открыть необходимые таблицы базы данных!\nПоследняя таблица: detail_univers")),
                 qPrintable(BoxTexts().first()));
        // The sets opened before it stay open.
        QVERIFY(form->Data().files.IsOpen());
    }

    // "Загрузить" from the desk: the after-load dialog decides whether the load is kept.
    void loadFromTheDesk_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("parts");
        // Saving keeps both CSV rows as parts; cancelling keeps none.
        QTest::newRow("Сохранить") << QStringLiteral("SaveBtn") << 2;
        QTest::newRow("Отмена") << QStringLiteral("CancelBtn") << 0;
    }
    void loadFromTheDesk()
    {
        QFETCH(QString, button);
        QFETCH(int, parts);
        const int list = RegisterNomenclature();
        auto form = OpenForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(form->SelectList(QStringLiteral("detaillist"), list));
        QAction* load = form->Commands().Action(cmd::PriceLoad);
        form->Commands().Update();
        QVERIFY(load->isEnabled());

        // The load runs a modal dialog inside trigger(), so a 50 ms timer looks for it from within
        // that modal loop.
        bool asked = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<TAfterLoadDlg*>(QApplication::activeModalWidget());
            // The flag makes the button click only once even if the dialog is still active on the
            // next tick.
            if (!dialog || asked)
                return;
            asked = true;
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Завершение загрузки"));
            dialog->findChild<QPushButton*>(button)->click();
        });
        poll.start(50);
        load->trigger();
        // If the dialog never appeared, the recorded message texts explain why.
        QVERIFY2(asked, qPrintable(BoxTexts().join(u'|')));
        QVERIFY(form->isEnabled());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM detail")).toInt(), parts);
        // The list's refresh date is set only when the load was saved.
        QCOMPARE(value(QStringLiteral("SELECT refresh_date IS NOT NULL FROM detaillist")), parts ? QStringLiteral("1") : QStringLiteral("0"));
        // The check box was stored as it stood.
        QVERIFY(!Config().ConfirmPriceLoad);
    }

    // A price list whose prices came a hundred times higher: the after-load dialog shows the
    // figures, the price changes and the guard's reason, and Enter cancels the load.
    void heldLoadDefaultsToCancel()
    {
        // The file prices are 1000 and 2000, against the 10 and 20 already stored below: a
        // hundredfold rise.
        const QString path = WriteFile(QStringLiteral("prices.csv"),
                                       QStringLiteral("CODE;BRAND;PRICE\r\nOC90;KNECHT;1000\r\nW712;MANN;2000\r\n"));
        // Known producers: the load asks nothing about them.
        check_.Execute(QStringLiteral("INSERT IGNORE INTO producers (prd_name) VALUES ('KNECHT'), ('MANN')"));
        // Producers marked not new, with their names registered, keep the load from asking about
        // them.
        check_.Execute(QStringLiteral("UPDATE producers SET isnew = 0"));
        check_.Execute(QStringLiteral("INSERT INTO producer_names (prd_id, name) SELECT prd_id, prd_name FROM producers "
                                      "WHERE prd_name IN ('KNECHT', 'MANN')"));
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES (%1)").arg(SqlQuote(path)));
        const int list = insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name, tablename, col_detail_code, "
                                               "col_producer, col_price_prov) VALUES (%1, 'Прайс', 'prices.csv', 'CODE', "
                                               "'BRAND', 'PRICE')")
                                    .arg(file));
        // These stored prices are what the held load compares against, and what must remain after
        // the cancel.
        check_.Execute(QStringLiteral("INSERT INTO price_raw (pricelist_id, code, prd_name, price_prov) VALUES "
                                      "(%1, 'OC90', 'KNECHT', 10), (%1, 'W712', 'MANN', 20)")
                           .arg(list));
        auto form = OpenForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(form->SelectList(QStringLiteral("pricelist"), list));
        bool asked = false;
        // The hook runs when the dialog shows, and it checks the held reason, figures, histogram
        // and default button before pressing Enter.
        auto watch = test::WhenShown<TAfterLoadDlg>([&](TAfterLoadDlg* dialog) {
            asked = true;
            const auto* held = dialog->findChild<QLabel*>(QStringLiteral("lblHeld"));
            QVERIFY(held->isVisible());
            QVERIFY2(held->text().startsWith(QStringLiteral("Загрузка задержана: ")), qPrintable(held->text()));
            QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("lblFigures"))
                        ->text()
                        .contains(QStringLiteral("Позиций: новых 0, изменённых 2, без изменений 0, удалено 0 (было 2).")));
            QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("PriceHistogram"))->isVisible());
            // Cancel is the default button, so the Enter pressed next cancels the load.
            QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->isDefault());
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        // The load handler is called directly, not through the command set.
        form->cmPriceLoadExecute();
        QVERIFY2(asked, qPrintable(BoxTexts().join(u'|')));
        // The stored prices are unchanged, in their two-decimal form, because the load was
        // cancelled.
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(price_prov ORDER BY code) FROM price_raw")),
                 QStringLiteral("10.00,20.00"));
    }

    // At the first activation: a session tried once is resumed when the question goes
    // unanswered, one tried twice is dropped, one of a deleted list is dropped unasked.
    void resumeAtFirstActivation()
    {
        TConfig stored;
        // ConfirmPriceLoad is stored before the form exists, so the resumed load reads it.
        stored.ConfirmPriceLoad = true;  // the resumed load saves without the after-load dialog
        stored.Save();
        const int once = RegisterNomenclature();
        // A second detail list on the same datafile, so two sessions can point at the same file.
        const int twice = insert(QStringLiteral("INSERT INTO detaillist (datafile_id, name) SELECT datafile_id, 'x' "
                                                "FROM detaillist WHERE detaillist_id = %1").arg(once));
        // The form is opened without OpenForm, so the first activation happens at show() below,
        // after the sessions exist.
        auto form = std::make_unique<TMainForm>(*session_);
        form->Open();
        TDbConnection& connection = session_->Connection();
        const QString login = session_->DBUsername;
        { TSessionHelper(connection, login, QStringLiteral("detaillist"), 999).StartAttempt(); }
        {
            TSessionHelper s(connection, login, QStringLiteral("detaillist"), once);
            s.StartAttempt();
        }
        {
            TSessionHelper s(connection, login, QStringLiteral("detaillist"), twice);
            s.StartAttempt();
            // Two attempts mark this session as tried twice.
            s.StartAttempt();
        }
        // The resume question is answered as timed out, standing for no answer; every other box is
        // answered Ok.
        prompts_->answer = [](const SessionPrompts::Box& box) {
            return box.text.startsWith(QStringLiteral("Была прервана загрузка")) ? id::TimedOut : id::Ok;
        };
        QSignalSpy activated(form.get(), &TMainForm::FirstActivation);
        form->show();
        // Waits up to 30 s for the first activation signal, which is emitted after the session
        // handling.
        QVERIFY(activated.wait(30000));
        QStringList questions;
        // Only the first line of each resume question is kept, and two are expected: the sessions
        // of the two existing lists, not the one with id 999.
        for (const auto& box : prompts_->boxes) {
            if (box.text.startsWith(QStringLiteral("Была прервана загрузка")))
                questions << box.text.section(u'\n', 0, 0);
        }
        QCOMPARE(questions.size(), 2);
        // Every session is removed: the resumed one on success, and the others by being dropped.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM upload_sessions")), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM detail")), QStringLiteral("2"));
        // Only the first list, resumed and loaded, has a refresh date; the dropped second does
        // not.
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(refresh_date IS NOT NULL ORDER BY detaillist_id) FROM detaillist")),
                 QStringLiteral("1,0"));
        QVERIFY(form->isEnabled());
    }

    // Update files that are not on disk are drawn in red once the disk has answered.
    void missingUpdateFilesInRed()
    {
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/p.xls')"));
        const int price = insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name) VALUES (%1, 'P')").arg(file));
        // The file is created with a mixed-case name, so the grid can be checked to keep that
        // case.
        const QString present = files_->filePath(QStringLiteral("Upd.XLS"));
        QFile(present).open(QIODevice::WriteOnly);
        // QString::arg fills the lowest placeholder first: %1 gets the quoted path, and then %3
        // gets the price list id in both rows, so both update files belong to list "P".
        check_.Execute(QStringLiteral("INSERT INTO datafile (filename, isupdate) VALUES (%1, %3), ('/nowhere/Gone.xls', %3)")
                           .arg(SqlQuote(present)).arg(price));
        auto form = OpenForm();
        QVERIFY(form->SelectList(QStringLiteral("pricelist"), price));
        const auto* grid = form->findChild<QTableView*>(QStringLiteral("UpdateFileGrid"));
        const QAbstractItemModel* model = grid->model();
        QCOMPARE(model->rowCount(), 2);
        // Returns the foreground colour of the row with that name. Blue is never expected, so a
        // row that is missing fails the comparison.
        const auto colourOf = [&](const QString& name) {
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->index(row, 0).data().toString() == name)
                    return model->index(row, 0).data(Qt::ForegroundRole).value<QColor>();
            }
            return QColor(Qt::blue);
        };
        // QTRY is needed because the red colour appears only after the disk check answers.
        QTRY_COMPARE(colourOf(QStringLiteral("Gone.xls")), QColor(Qt::red));
        QCOMPARE(colourOf(QStringLiteral("Upd.XLS")), QColor());  // the case is kept, the colour the grid's
        // Rows are sorted by file name, so "Gone.xls" comes first, and column 1 holds its
        // directory.
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("/nowhere"));  // ordered by file name
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
