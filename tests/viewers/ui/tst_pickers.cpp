// The two pickers on the private server: the loaded price list (owner rules, choosing,
// missing files) and the export's providers, currency, category and stock.
#include "../viewerfixture.h"
#include "base/config.h"
#include "db/dataset.h"
#include "db/dbsession.h"
#include "viewers/filepresence.h"
#include "viewers/ui/selectloadedpriceform.h"
#include "viewers/ui/selectproviderform.h"
#include "modal.h"
#include "recordingprompts.h"

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeView>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::RecordingPrompts;
using velmar::test::ViewerFixture;
using velmar::test::WhenShown;

namespace {

// Returns the FILE column in sorted order, which is why the expected lists are sorted.
QStringList Files(TDataSet& set)
{
    return velmar::test::SortedColumn(set, u"FILE"_s);
}

}  // namespace

class TestPickers : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewerFixture> f_;
    RecordingPrompts prompts_;
    ViewerFixture& f() { return *f_; }

    // A null owner is stored as SQL NULL, and any other owner is quoted. isupdate is inserted as
    // raw SQL text, NULL by default.
    int File(const QString& name, const QVariant& owner, const QString& isupdate = u"NULL"_s)
    {
        return f().Insert(u"INSERT INTO datafile (filename, file_owner, isupdate) VALUES (%1, %2, %3)"_s
                              .arg(SqlQuote(name), owner.isNull() ? u"NULL"_s : SqlQuote(owner.toString()), isupdate));
    }
    // Adds one price list to the given data file; the sheet name is fixed.
    int PriceList(int file, const QString& name)
    {
        return f().Insert(u"INSERT INTO pricelist (datafile_id, name, tablename) VALUES (%1, %2, 'Лист1')"_s.arg(file).arg(
            SqlQuote(name)));
    }

private Q_SLOTS:
    void initTestCase() { f_ = std::make_unique<ViewerFixture>(); }
    void cleanupTestCase() { f_.reset(); }
    void init()
    {
        f().Reset();
        prompts_.boxes.clear();
    }

    void ownerRules_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("files");
        // With all set, every file is shown except the one owned by root and the one with isupdate
        // set. The FILE column shows only the name without its folder, and /p/A.xls is expected as
        // a.xls.
        QTest::newRow("mode all: every owner but root")
            << true << u"admin"_s << QStringList{u"a.xls"_s, u"c.xlsx"_s, u"d.txt"_s};
        // In restricted mode only files whose owner equals the login are shown, even when the
        // login contains an apostrophe.
        QTest::newRow("restricted with an apostrophe") << false << u"O'Hara"_s << QStringList{u"c.xlsx"_s};
        QTest::newRow("restricted") << false << u"ivan"_s << QStringList{u"d.txt"_s};
        // A login written like SQL is matched as plain text, so no file matches.
        QTest::newRow("restricted without files") << false << u"' OR '1'='1"_s << QStringList{};
    }
    void ownerRules()
    {
        QFETCH(bool, all);
        QFETCH(QString, login);
        QFETCH(QStringList, files);
        File(u"/p/A.xls"_s, QVariant());
        File(u"/p/b.csv"_s, u"root"_s);
        File(u"/q/c.xlsx"_s, u"O'Hara"_s);
        File(u"/q/d.txt"_s, u"ivan"_s);
        File(u"/q/update.xls"_s, QVariant(), u"5"_s);
        TfrmSelectLoadedPrice picker(f().conn);
        QStringList shown;
        auto watch = WhenShown<TfrmSelectLoadedPrice>([&](TfrmSelectLoadedPrice* d) {
            shown = Files(d->Files());
            d->reject();
        });
        // Closing with reject means no price list is chosen.
        QCOMPARE(picker.PickLoadedPrice(all, login), std::nullopt);
        QCOMPARE(shown, files);
        QVERIFY(prompts_.boxes.isEmpty());
    }

    void choosing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("chosen");  // the price list's name, empty for none
        // The lists are inserted Б first and А second, yet row 1 gives Б-прайс and row 0 gives
        // А-прайс, so the price grid is ordered by name.
        QTest::newRow("OK on the second list") << u"two.xls"_s << 1 << u"ok"_s << u"Б-прайс"_s;
        QTest::newRow("double click") << u"two.xls"_s << 0 << u"double"_s << u"А-прайс"_s;
        // A file with no price lists gives no choice even when OK is clicked.
        QTest::newRow("a file without lists") << u"none.xls"_s << -1 << u"ok"_s << QString();
        QTest::newRow("cancel") << u"two.xls"_s << 0 << u"cancel"_s << QString();
    }
    void choosing()
    {
        QFETCH(QString, file);
        QFETCH(int, row);
        QFETCH(QString, how);
        QFETCH(QString, chosen);
        const int two = File(u"/p/two.xls"_s, QVariant());
        File(u"/p/none.xls"_s, QVariant());
        QHash<QString, int> ids;
        for (const QString& name : {u"Б-прайс"_s, u"А-прайс"_s})
            ids.insert(name, PriceList(two, name));
        TfrmSelectLoadedPrice picker(f().conn);
        auto watch = WhenShown<TfrmSelectLoadedPrice>([&](TfrmSelectLoadedPrice* d) {
            // Locating the file makes it current, which fills Prices with that file's lists.
            QVERIFY(d->Files().Locate(u"FILE"_s, file));
            if (row >= 0) {
                QCOMPARE(d->Prices().RowCount(), 2);
                d->Prices().SetCurrentRow(row);
            }
            if (how == u"ok"_s) {
                QTest::mouseClick(d->findChild<QPushButton*>(u"OkBtn"_s), Qt::LeftButton);
            } else if (how == u"double"_s) {
                QTableView* grid = d->PriceGrid();
                // Column 1 of the chosen row is targeted, so the click lands on a cell of that
                // row.
                const QRect cell = grid->visualRect(grid->model()->index(row, 1));
                // The press of the double click comes first.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            } else {
                QTest::keyClick(d, Qt::Key_Escape);
            }
        });
        const std::optional<int> result = picker.PickLoadedPrice(true, u"admin"_s);
        if (chosen.isEmpty())
            QCOMPARE(result, std::nullopt);
        else
            QCOMPARE(result, std::optional<int>(ids.value(chosen)));
    }

    // A file that is gone is told from one that is there, without the window waiting.
    void missingFiles()
    {
        QTemporaryDir dir;
        const QString there = dir.filePath(u"there.xls"_s);
        // Creates an empty file that exists on disk; the temporary QFile closes it at the end of
        // the statement.
        QFile(there).open(QIODevice::WriteOnly);
        const QString gone = dir.filePath(u"gone.xls"_s);
        File(there, QVariant());
        // The missing file's name is stored with blanks around it, and IsMissing is asked with the
        // same padded string.
        File(u"  "_s + gone + u" "_s, QVariant());
        TfrmSelectLoadedPrice picker(f().conn);
        bool missing = false;
        bool present = true;
        auto watch = WhenShown<TfrmSelectLoadedPrice>([&](TfrmSelectLoadedPrice* d) {
            // The presence check runs without blocking the window, so the callback waits up to
            // five seconds for Checked unless it has already answered.
            if (!d->Presence().Answered())
                QVERIFY(QSignalSpy(&d->Presence(), &TFilePresence::Checked).wait(5000));
            missing = d->Presence().IsMissing(u"  "_s + gone + u" "_s);
            present = !d->Presence().IsMissing(there);
            d->reject();
        });
        picker.PickLoadedPrice(true, u"admin"_s);
        QVERIFY(missing);
        QVERIFY(present);
    }

    // Typing in the tree finds a file by its name, whichever column is current.
    void typingFindsAFile()
    {
        // ExpandTree is a global setting; it is set back to false after the picker closes so later
        // tests start collapsed.
        Config().ExpandTree = true;
        File(u"/p/alpha.xls"_s, QVariant());
        File(u"/p/beta.xls"_s, QVariant());
        File(u"/q/будни.xls"_s, QVariant());
        TfrmSelectLoadedPrice picker(f().conn);
        QStringList found;
        auto watch = WhenShown<TfrmSelectLoadedPrice>([&](TfrmSelectLoadedPrice* d) {
            for (const QString& typed : {u"b"_s, u"б"_s}) {
                // Waiting longer than the keyboard input interval makes each typed letter start a
                // new search instead of extending the previous one.
                QTest::qWait(QApplication::keyboardInputInterval() + 50);
                // "b" must land on beta.xls, not alpha.xls, and the Cyrillic "б" on будни.xls,
                // whichever column is current.
                QTest::sendKeyEvent(QTest::Click, d->FileTree(), Qt::Key_unknown, typed, Qt::NoModifier);
                found << d->Files().Text(u"FILE"_s);
            }
            d->reject();
        });
        picker.PickLoadedPrice(true, u"admin"_s);
        Config().ExpandTree = false;
        QCOMPARE(found, (QStringList{u"beta.xls"_s, u"будни.xls"_s}));
    }

    void expandTree_data()
    {
        QTest::addColumn<bool>("expand");
        QTest::newRow("expanded") << true;
        QTest::newRow("collapsed") << false;
    }
    void expandTree()
    {
        QFETCH(bool, expand);
        Config().ExpandTree = expand;
        File(u"/p/a.xls"_s, QVariant());
        File(u"/q/b.xls"_s, QVariant());
        TfrmSelectLoadedPrice picker(f().conn);
        // Starting from the opposite value makes the comparison fail if the callback never runs.
        bool expanded = !expand;
        auto watch = WhenShown<TfrmSelectLoadedPrice>([&](TfrmSelectLoadedPrice* d) {
            QTreeView* tree = d->FileTree();
            // The two top-level rows are the folders /p and /q, and both must match the setting.
            expanded = tree->isExpanded(tree->model()->index(0, 0)) && tree->isExpanded(tree->model()->index(1, 0));
            d->reject();
        });
        picker.PickLoadedPrice(true, u"admin"_s);
        Config().ExpandTree = false;
        QCOMPARE(expanded, expand);
    }

    // OK is offered only with a currency, a category and a stock; the currency goes by id.
    void exportChoice_data()
    {
        QTest::addColumn<QString>("currencies");  // INSERT values (id, name, native)
        QTest::addColumn<bool>("categories");
        QTest::addColumn<bool>("stocks");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("currency");  // the id chosen
        // Two native currencies are given, and the later one, id 9, is expected to be current.
        const QString twoNative = u"(3, 'USD', 1), (7, 'EUR', 0), (9, 'USD', 1)"_s;
        QTest::newRow("the later native one") << twoNative << true << true << true << u"9"_s;
        // Without a native currency nothing is current, and OK stays off.
        QTest::newRow("no native currency") << u"(3, 'USD', 0)"_s << true << true << false << QString();
        QTest::newRow("no currency") << QString() << true << true << false << QString();
        // With no category or no stock OK is still off, though currency 9 is current.
        QTest::newRow("no category") << twoNative << false << true << false << u"9"_s;
        QTest::newRow("no stock") << twoNative << true << false << false << u"9"_s;
    }
    void exportChoice()
    {
        QFETCH(QString, currencies);
        QFETCH(bool, categories);
        QFETCH(bool, stocks);
        QFETCH(bool, ok);
        QFETCH(QString, currency);
        if (!currencies.isEmpty())
            f().conn.Execute(u"INSERT INTO currencies (id, name, native) VALUES "_s + currencies);
        if (categories)
            f().conn.Execute(u"INSERT INTO category_client (categ_client_id, name, percent) VALUES (4, 'Опт', 5), "
                             u"(2, 'Розница', 0)"_s);
        if (stocks)
            f().conn.Execute(u"INSERT INTO %1.stocks (stc_id, stc_name, stc_default) VALUES (1, 'Склад', 0), "
                             u"(6, 'Офис', 1)"_s.arg(SqlIdentifier(f().db.shopDatabase())));
        // The providers get ids in insertion order: Гамма 1, Альфа 2, Бета 3. Альфа comes first by
        // name, so it has id 2.
        for (const QString& name : {u"Гамма"_s, u"Альфа"_s, u"Бета"_s})
            f().Insert(u"INSERT INTO provider (short_name) VALUES (%1)"_s.arg(SqlQuote(name)));
        TfrmSelectProvider picker(f().conn, f().db.shopDatabase());
        // Starts from the opposite value so the comparison fails if the callback never runs.
        bool okShown = !ok;
        auto watch = WhenShown<TfrmSelectProvider>([&](TfrmSelectProvider* d) {
            okShown = d->OkButton()->isEnabled();
            QCOMPARE(d->CurrencyBox()->currentIndex() >= 0 ? d->CurrencyBox()->currentData().toString() : QString(),
                     currency);
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
            // When OK is disabled the click does nothing and the dialog stays open, so it is
            // closed with reject.
            if (d->isVisible())
                d->reject();
        });
        const std::optional<TExportChoice> choice = picker.Pick();
        QCOMPARE(okShown, ok);
        QCOMPARE(choice.has_value(), ok);
        if (choice) {
            QCOMPARE(choice->currencyId, currency);
            // Categories by name, stocks the default first.
            QCOMPARE(choice->categoryId, u"4"_s);
            QCOMPARE(choice->stockId, u"6"_s);
            // No provider selected: the current one, the first by name.
            QCOMPARE(choice->providers, QList<qint64>{2});
        }
    }

    void exportProviders()
    {
        // One currency, one category and one stock are enough for OK to be enabled.
        f().conn.Execute(u"INSERT INTO currencies (id, name, native) VALUES (1, 'RUB', 1)"_s);
        f().conn.Execute(u"INSERT INTO category_client (categ_client_id, name) VALUES (1, 'Опт')"_s);
        f().conn.Execute(u"INSERT INTO %1.stocks (stc_id, stc_name) VALUES (1, 'Склад')"_s.arg(
            SqlIdentifier(f().db.shopDatabase())));
        // The ids go Гамма 1, Альфа 2, Бета 3, Дельта 4. In name order the grid rows are Альфа 0,
        // Бета 1, Гамма 2, Дельта 3, so row 3 is id 4 and row 0 is id 2.
        for (const QString& name : {u"Гамма"_s, u"Альфа"_s, u"Бета"_s, u"Дельта"_s})
            f().Insert(u"INSERT INTO provider (short_name) VALUES (%1)"_s.arg(SqlQuote(name)));
        TfrmSelectProvider picker(f().conn, f().db.shopDatabase());
        auto watch = WhenShown<TfrmSelectProvider>([&](TfrmSelectProvider* d) {
            QTableView* grid = d->ProviderGrid();
            // Дельта, then Альфа with Ctrl: the list's order counts, not the clicks'.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(3, 1)).center());
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              grid->visualRect(grid->model()->index(0, 1)).center());
            // Return accepts the dialog with the two rows selected.
            QTest::keyClick(d, Qt::Key_Return);
        });
        const std::optional<TExportChoice> choice = picker.Pick();
        QVERIFY(choice.has_value());
        // The ids come in the grid's order, 2 then 4, not in the order they were clicked.
        QCOMPARE(choice->providers, (QList<qint64>{2, 4}));
    }
};

QTEST_MAIN(TestPickers)
#include "tst_pickers.moc"
