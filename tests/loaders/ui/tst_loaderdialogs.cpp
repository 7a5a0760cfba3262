/*
 * A Qt Test suite that drives the loader dialogs as a user would, against the database prepared by
 * DeskTest. Tests seed rows, bind a dialog to a record, a dataset or a loader, change its widgets,
 * then check the widgets, the loader's fields or the stored row. A one-time process setup runs
 * first, and SetUp and TearDown wrap every slot. The price-list test runs once for the full
 * operator and once for the restricted one; the browse test runs once with a chosen path and once
 * with a cancelled choice.
 */
#include "columns/listrecord.h"
#include "columns/selcols.h"
#include "db/dataset.h"
#include "db/sqltext.h"
#include "loaders/listkinds.h"
#include "loaders/pricelistdata.h"
#include "loaders/ui/newdetailfiledlg.h"
#include "loaders/ui/pricelistdatadlg.h"
#include "loading/loadjob.h"
#include "sources/filedata.h"
#include "desktest.h"
#include "modal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::DeskTest;
using velmar::test::WhenShown;

class TestLoaderDialogs : public DeskTest {
    Q_OBJECT

    QString Sheets() { return QStringLiteral(VELMAR_TEST_DATA_DIR "/prices.xlsx"); }

    // Collects a combo's item texts in index order, so a test can check what is offered regardless
    // of the current selection.
    static QStringList Offered(const QComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

private Q_SLOTS:
    // If process setup fails here, Qt Test runs none of the test slots.
    void initTestCase() { QVERIFY(SetUpProcess()); }
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    // The load mode offers its own columns; only the full operator may switch it.
    void priceListLoadMode_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("all") << true;
        QTest::newRow("restricted") << false;
    }
    void priceListLoadMode()
    {
        QFETCH(bool, all);
        // The sheet name is the first table the workbook reports, so the pricelist row points at a
        // table that exists.
        const QString sheet = TFileData(Sheets(), {}).FillTableNames({})->items[0].providerName;
        const int file = insert(u"INSERT INTO datafile (filename) VALUES (%1)"_s.arg(SqlQuote(Sheets())));
        // The stored mapping is what the first combo is expected to show as "Код детали" once the
        // dialog is prepared.
        const int list = insert(u"INSERT INTO pricelist (datafile_id, tablename, col_detail_code, col_producer) "
                                "VALUES (%1, %2, 'F1', 'F2')"_s.arg(file)
                                    .arg(SqlQuote(sheet)));
        TListRecord record;
        record.Load(check_, u"pricelist"_s, u"pricelist_id"_s, list,
                    FindListKind(TListKindId::Price)->extraSelect(*session_, list));
        TPricelistData loader(&record, std::make_unique<TFileData>(Sheets(), QVariant()));
        loader.LoadSettings();
        TPricelistDataDlg dialog(check_);
        dialog.SetAllMode(all);
        dialog.Bind(&loader);
        dialog.Prepare();
        dialog.show();
        // The enabled-state checks below run only after the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.LoadModeBox()->isEnabled(), all);
        QCOMPARE(dialog.findChild<QComboBox*>(u"cbTemplates"_s)->isEnabled(), all);
        QVERIFY(dialog.Enabled()->isChecked());
        QVERIFY(Offered(dialog.MappingCombo(0)).contains(u"Код детали"_s));
        QCOMPARE(dialog.MappingCombo(0)->currentText(), u"Код детали"_s);

        // For the restricted operator the mode switch has no visible effect, since the first combo
        // still offers the detail code, so the test ends here.
        dialog.findChild<QRadioButton*>(u"rbLoadMode1"_s)->click();
        if (!all) {
            QVERIFY(Offered(dialog.MappingCombo(0)).contains(u"Код детали"_s));
            return;
        }
        const QStringList byArticle = Offered(dialog.MappingCombo(0));
        QVERIFY(!byArticle.contains(u"Код детали"_s));
        QVERIFY(!byArticle.contains(u"Производитель"_s));
        QVERIFY(!byArticle.contains(u"Группа скидок"_s));
        QVERIFY(byArticle.contains(u"Артикул от поставщика"_s));
        const QComboBox* strip = dialog.MappingCombo(0);
        // The supplier article is the one entry marked with a blue foreground.
        QCOMPARE(strip->itemData(strip->findText(u"Артикул от поставщика"_s), Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::blue));
        QCOMPARE(dialog.MappingCombo(0)->currentText(), u"Нет"_s);
        // The article and the provider are required now.
        QVERIFY(!dialog.OkBtn()->isEnabled());
        // Returning to mode 0 brings back the earlier mapping and, with it, an enabled OK.
        dialog.findChild<QRadioButton*>(u"rbLoadMode0"_s)->click();
        QCOMPARE(dialog.MappingCombo(0)->currentText(), u"Код детали"_s);
        QVERIFY(dialog.OkBtn()->isEnabled());

        // The list's own guard limits: "общий" keeps the settings', a number is the list's.
        check_.Execute(u"INSERT INTO list_guard (list_table, list_id, removed_percent) VALUES ('pricelist', %1, 50)"_s
                           .arg(list));
        // Prepare runs again so that the guard row inserted after the first Prepare is read in.
        dialog.Prepare();
        QCOMPARE(dialog.GuardRemoved()->value(), 50);
        QCOMPARE(dialog.GuardChanged()->text(), u"общий"_s);
        // Zero is kept as a value: after Apply, changedPercent holds 0 rather than staying empty.
        dialog.GuardChanged()->setValue(0);
        dialog.findChild<QRadioButton*>(u"rbLoadMode1"_s)->click();
        dialog.Enabled()->setChecked(false);
        // Apply copies mode 1, the cleared enabled box and the guard limits into the loader;
        // SaveSettings and Post then write them, giving "1|0".
        dialog.Apply();
        QVERIFY(loader.Guard);
        QCOMPARE(loader.Guard->removedPercent, std::optional<int>(50));
        QCOMPARE(loader.Guard->changedPercent, std::optional<int>(0));
        QVERIFY(!loader.Guard->ratioFactor);
        loader.SaveSettings();
        record.Post(check_);
        QCOMPARE(value(u"SELECT CONCAT_WS('|', load_mode, is_enabled) FROM pricelist WHERE pricelist_id = "_s +
                       QString::number(list)),
                 u"1|0"_s);
        dialog.hide();
    }

    // The data-file record: the page decides is_web, OK waits for what the page needs,
    // the owner and the web page are the full operator's.
    void dataFileDialog()
    {
        // A single web source, so index 0 of the sources combo selects it.
        check_.Execute(u"INSERT INTO www_sources (www_id, www_description) VALUES ('api', 'Сервис поставщика')"_s);
        TDataSet files(check_, u"datafile"_s);
        files.SetSql(u"SELECT * FROM datafile"_s);
        files.SetKey(u"datafile"_s, u"datafile_id"_s);
        files.Open();
        files.Append();
        // The third argument is the full-operator flag; the restricted dialog below passes false.
        TNewDetailfileDlg dialog(check_, db_->shopDatabase(), true);
        dialog.Load(files);
        QVERIFY(dialog.Enabled()->isChecked());
        QCOMPARE(dialog.Pages()->currentIndex(), 0);
        QVERIFY(!dialog.OkBtn()->isEnabled());
        dialog.Pages()->setCurrentIndex(1);
        dialog.Sources()->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to fill in the
        // service name.
        Q_EMIT dialog.Sources()->activated(0);
        QCOMPARE(dialog.ServiceName()->text(), u"Сервис поставщика"_s);
        dialog.Login()->setText(u"user"_s);
        // The web page needs both the login and the password before OK is enabled.
        QVERIFY(!dialog.OkBtn()->isEnabled());
        dialog.Password()->setText(u"secret"_s);
        QVERIFY(dialog.OkBtn()->isEnabled());
        // Back to the file page: a file row again.
        dialog.Pages()->setCurrentIndex(0);
        QVERIFY(dialog.OkBtn()->isEnabled());
        // A file name made only of spaces counts as empty.
        dialog.FileName()->setText(u"  "_s);
        QVERIFY(!dialog.OkBtn()->isEnabled());
        dialog.FileName()->setText(u"/srv/прайс.xlsx"_s);
        dialog.Store(files);
        files.Post();
        // is_web is 0 because the file page was current when Store ran.
        QCOMPARE(value(u"SELECT CONCAT_WS('|', filename, is_web, is_enabled) FROM datafile"_s),
                 u"/srv/прайс.xlsx|0|1"_s);

        TNewDetailfileDlg restricted(check_, db_->shopDatabase(), false);
        restricted.show();
        QVERIFY(!restricted.Pages()->isTabEnabled(1));
        QVERIFY(!restricted.Owners()->isVisible());
        restricted.hide();
    }

    // "...": a chosen file closes the dialog with OK and its path, a cancelled choice with Отмена.
    void browseDecides_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("result");
        QTest::newRow("chosen") << u"/srv/новый.xlsx"_s << int(QDialog::Accepted);
        QTest::newRow("cancelled") << QString() << int(QDialog::Rejected);
    }
    void browseDecides()
    {
        QFETCH(QString, chosen);
        QFETCH(int, result);
        TDataSet files(check_, u"datafile"_s);
        files.SetSql(u"SELECT * FROM datafile"_s);
        files.SetKey(u"datafile"_s, u"datafile_id"_s);
        files.Open();
        files.Append();
        TNewPricefileDlg dialog(check_, db_->shopDatabase(), true);
        QString title;
        // The stub records the caption and returns the test's path whenever a filter is given; the
        // null path of the cancelled row stands for a dismissed chooser.
        dialog.SetFileChooser([&](QWidget*, const QString& caption, const QString& filter) {
            title = caption;
            return filter.isEmpty() ? QString() : chosen;
        });
        // Run blocks in the dialog's own loop, so the browse click is made from the hook once the
        // dialog is shown.
        auto watch = WhenShown<TNewPricefileDlg>([](TNewPricefileDlg* d) { d->BrowseBtn()->click(); });
        QCOMPARE(dialog.Run(files), result);
        QCOMPARE(title, u"Новый файл прайс-листа"_s);
        // For the cancelled row the field stays empty, which compares equal to the null QString.
        QCOMPARE(files.Value(u"filename"_s).toString(), chosen);
    }
};

QTEST_MAIN(TestLoaderDialogs)
#include "tst_loaderdialogs.moc"
