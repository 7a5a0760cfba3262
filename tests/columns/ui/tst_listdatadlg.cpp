/*
 * Drives the price-list mapping dialog TListDataDlg, the constant dialog TNewPreColDlg and the
 * nomenclature dialog TDetaillistDataDlg against the test database from DeskTest. A slot inserts
 * datafile and pricelist rows with AddPriceList and loads them into record_ and a TPricelistData
 * through OpenPriceList. It then runs the dialog through EditListData, while a WhenShown callback
 * checks and operates the widgets and closes the dialog with Return or Escape. Afterwards Post
 * writes record_ back and Stored reads columns as one "|"-joined string. Message boxes are read
 * back from prompts_->boxes.
 */
#include "columns/listrecord.h"
#include "columns/selcols.h"
#include "columns/ui/detaillistdatadlg.h"
#include "columns/ui/listdatadlg.h"
#include "columns/ui/newprecoldlg.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "loaders/listkinds.h"
#include "loaders/pricelistdata.h"
#include "loading/loadjob.h"
#include "sources/filedata.h"
#include "desktest.h"
#include "modal.h"
#include "xlsxbook.h"

#include <QAction>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::DeskTest;
using velmar::test::WhenShown;

// record_ is the list row being edited; each loader is built over it, so both must be loaded in
// that order.
class TestListDataDlg : public DeskTest {
    Q_OBJECT

    TListRecord record_;
    // Owns the current loader, so the reference OpenPriceList returns stays valid until the next
    // OpenPriceList call or cleanup.
    std::unique_ptr<TListData> loader_;

    QString Sheets() { return QStringLiteral(VELMAR_TEST_DATA_DIR "/prices.xlsx"); }
    // The provider name of the file's first table, as its own table list reports it, stored as the
    // list's tablename.
    static QString FirstSheet(const QString& file) { return TFileData(file, {}).FillTableNames({})->items[0].providerName; }

    // A price list of a data file; set: more columns of the list ("col_producer = 'F1'").
    int AddPriceList(const QString& file, const QString& table, const QString& set = {})
    {
        // insert gives back the new id; the list is named 'Прайс', has prd_id 1 and for_producer 0
        // unless set overrides them.
        const int fileId = insert(u"INSERT INTO datafile (filename) VALUES (%1)"_s.arg(SqlQuote(file)));
        const int list = insert(u"INSERT INTO pricelist (datafile_id, name, tablename, prd_id, for_producer) "
                                "VALUES (%1, 'Прайс', %2, 1, 0)"_s.arg(fileId)
                                    .arg(SqlQuote(table)));
        // set is spliced into the UPDATE as raw SQL, such as "col_detail_code = 'F3'".
        if (!set.isEmpty())
            check_.Execute(u"UPDATE pricelist SET "_s + set + u" WHERE pricelist_id = "_s + QString::number(list));
        return list;
    }
    // Loads the row with the price kind's extra columns, reads the file name back through the
    // join, and builds the loader over record_ and that file before loading its settings; the
    // static_cast holds because a TPricelistData was just made.
    TPricelistData& OpenPriceList(int list)
    {
        // Dereferenced without a check, so the price kind must be registered.
        const std::optional<TListKind> kind = FindListKind(TListKindId::Price);
        record_.Load(check_, u"pricelist"_s, u"pricelist_id"_s, list, kind->extraSelect(*session_, list));
        const QString file = value(u"SELECT f.filename FROM datafile f JOIN pricelist l ON l.datafile_id = "
                                   "f.datafile_id WHERE l.pricelist_id = "_s +
                                   QString::number(list));
        loader_ = std::make_unique<TPricelistData>(&record_, std::make_unique<TFileData>(file, QVariant()));
        loader_->LoadSettings();
        return static_cast<TPricelistData&>(*loader_);
    }
    // CONCAT_WS skips NULL columns, which is why newFileMapsItself wraps its columns in IFNULL to
    // keep positions fixed.
    QString Stored(int list, const QString& columns)
    {
        return value(u"SELECT CONCAT_WS('|', "_s + columns + u") FROM pricelist WHERE pricelist_id = "_s +
                     QString::number(list));
    }
    // setCurrentIndex alone does not emit activated, which QComboBox emits only for user choices,
    // so it is emitted here to make the dialog react as it would to the operator; a missing
    // caption fails with its text.
    static void Choose(QComboBox* combo, const QString& caption)
    {
        const int item = combo->findText(caption);
        QVERIFY2(item >= 0, qPrintable(caption));
        combo->setCurrentIndex(item);
        Q_EMIT combo->activated(item);
    }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const auto& box : prompts_->boxes)
            texts << box.text;
        return texts;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(SetUpProcess()); }
    void init() { SetUp(); }
    void cleanup()
    {
        // The loader is released before TearDown, so the next slot starts without one.
        loader_.reset();
        TearDown();
    }

    // The operator maps a sheet: a descriptor chosen above another column leaves the first
    // one, the header rows are painted, "OK" waits for the code and the producer.
    void mapsASheet()
    {
        // Combo i maps file column F(i+1): the preset F3 shows in combo 2, and choosing the code
        // in combo 4 moves it to F5.
        const int list = AddPriceList(Sheets(), FirstSheet(Sheets()), u"col_detail_code = 'F3'"_s);
        TPricelistData& loader = OpenPriceList(list);
        TListDataDlg dialog(check_);
        bool checked = false;
        auto watch = WhenShown<TListDataDlg>([&](TListDataDlg* d) {
            QVERIFY(d->PreviewShown());
            // The preview shows nine rows of the sheet.
            QCOMPARE(d->Preview()->model()->rowCount(), 9);
            QCOMPARE(d->MappingCombo(2)->currentText(), u"Код детали"_s);
            Choose(d->MappingCombo(4), u"Код детали"_s);
            QCOMPARE(d->MappingCombo(2)->currentText(), u"Нет"_s);
            QCOMPARE(d->MappingCombo(4)->currentText(), u"Код детали"_s);
            // OK stays disabled until both the code and the producer are mapped.
            QVERIFY(!d->OkBtn()->isEnabled());
            Choose(d->MappingCombo(0), u"Производитель"_s);
            QVERIFY(d->OkBtn()->isEnabled());
            // No price mapped: said, though OK stays allowed.
            auto* warning = d->findChild<QLabel*>(u"lblMappingWarning"_s);
            QVERIFY(warning->isVisible());
            QCOMPARE(warning->text(), u"Не выбран столбец «Цена»: позиции загрузятся без цен."_s);
            Choose(d->MappingCombo(3), u"Цена"_s);
            QVERIFY(!warning->isVisible());
            QVERIFY(d->OkBtn()->isEnabled());

            // With two rows to skip, rows 0 and 1 are painted yellow and row 2 has no background.
            d->findChild<QSpinBox*>(u"seSkipRows"_s)->setValue(2);
            const QAbstractItemModel* rows = d->Preview()->model();
            QCOMPARE(rows->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
            QCOMPARE(rows->index(1, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
            QVERIFY(!rows->index(2, 0).data(Qt::BackgroundRole).isValid());
            // Mandatory descriptors are listed in blue.
            const QComboBox* strip = d->MappingCombo(1);
            QCOMPARE(strip->itemData(strip->findText(u"Код детали"_s), Qt::ForegroundRole).value<QColor>(),
                     QColor(Qt::blue));
            checked = true;
            QTest::keyClick(d, Qt::Key_Return);
        });
        QCOMPARE(EditListData(dialog, loader), int(QDialog::Accepted));
        QVERIFY(checked);
        record_.Post(check_);
        // Code from combo 4 and producer from combo 0 give "F5|F1"; skip rows 2 and for_producer 0
        // are stored with them.
        QCOMPARE(Stored(list, u"col_detail_code, col_producer, skipstr_num, for_producer"_s), u"F5|F1|2|0"_s);
    }

    // A workbook that records fewer columns than it holds (a lone "A1", or a range narrower
    // than its rows) above a one-cell title row: the preview offers every column.
    void previewIsAsWideAsTheRows_data()
    {
        QTest::addColumn<QString>("dimension");
        QTest::newRow("lone cell") << u"A1"_s;
        QTest::newRow("range narrower than the rows") << u"A1:B3"_s;
    }
    void previewIsAsWideAsTheRows()
    {
        QFETCH(QString, dimension);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"titled.xlsx"_s);
        const QList<QStringList> rows{{u"Прайс-лист"_s}, {u"Код"_s, u"Бренд"_s, u"Цена"_s, u"Наличие"_s},
                                      {u"OC-100"_s, u"ORVAN"_s, u"100.5"_s, u"5"_s}};
        // The dimension written into the workbook is narrower than the rows below it.
        test::WriteXlsxRows(file, u"Прайс"_s, rows, dimension);
        // Sheets of a workbook are named here with a trailing "$", as FirstSheet reports them.
        const int list = AddPriceList(file, u"Прайс$"_s);
        TPricelistData& loader = OpenPriceList(list);
        TListDataDlg dialog(check_);
        bool checked = false;
        auto watch = WhenShown<TListDataDlg>([&](TListDataDlg* d) {
            QVERIFY(d->PreviewShown());
            // Four columns, as wide as the widest row, not as the recorded dimension says.
            QCOMPARE(d->Preview()->model()->columnCount(), 4);
            QCOMPARE(d->Preview()->model()->index(2, 3).data().toString(), u"5"_s);
            QVERIFY(d->MappingCombo(3));
            checked = true;
            QTest::keyClick(d, Qt::Key_Escape);
        });
        // Escape closes the dialog, so its result is not checked.
        EditListData(dialog, loader);
        QVERIFY(checked);
    }

    // OK keeps the text above each mapped column in the last header row, for the loads to
    // compare the file with, and whether they compare at all.
    void okKeepsTheHeader()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"titled.xlsx"_s);
        test::WriteXlsxRows(file, u"Прайс"_s,
                            {{u"Прайс-лист"_s}, {u"Код"_s, u"Бренд"_s, u"Цена"_s}, {u"OC-100"_s, u"ORVAN"_s, u"100.5"_s}},
                            u"A1:C3"_s);
        TPricelistData& loader = OpenPriceList(AddPriceList(file, u"Прайс$"_s));
        TListDataDlg dialog(check_);
        auto watch = WhenShown<TListDataDlg>([&](TListDataDlg* d) {
            // Two skipped rows make the second row, "Код;Бренд;Цена", the header whose text is
            // kept.
            d->findChild<QSpinBox*>(u"seSkipRows"_s)->setValue(2);
            Choose(d->MappingCombo(0), u"Код детали"_s);
            Choose(d->MappingCombo(1), u"Производитель"_s);
            Choose(d->MappingCombo(2), u"Цена"_s);
            // Compared by default; the operator may switch it off for a file without a header.
            auto* compare = d->findChild<QCheckBox*>(u"cbCompareHeader"_s);
            QVERIFY(compare->isVisible() && compare->isChecked());
            compare->setChecked(false);
            QTest::keyClick(d, Qt::Key_Return);
        });
        QCOMPARE(EditListData(dialog, loader), int(QDialog::Accepted));
        // Unticking the box keeps the header marks but stores that loads do not compare them.
        QCOMPARE(loader.HeaderCompared, std::optional<bool>(false));
        QVERIFY(loader.MappedHeader);
        QCOMPARE(loader.MappedHeader->headerRow, 2);
        QStringList marks;
        for (const THeaderMark& mark : loader.MappedHeader->marks)
            marks << mark.field + u'=' + mark.fileColumn + u':' + mark.text;
        // Each mark pairs a field with its file column and the header text above it, in combo
        // order.
        QCOMPARE(marks, (QStringList{u"col_detail_code=F1:Код"_s, u"col_producer=F2:Бренд"_s, u"col_price_prov=F3:Цена"_s}));
    }

    // Rows to skip are for sheets and text files: other files hide the spin and store 0.
    // A list not mapped yet maps itself by its file's header: the header rows under two
    // title lines and the five columns a price list has, highlighted; nothing is stored
    // until OK.
    void newFileMapsItself()
    {
        // The header words file is copied into home_ so the dialog can match header texts, and the
        // guard removes it when the slot ends.
        QVERIFY(QFile::copy(QStringLiteral(VELMAR_DATA_DIR "/headerwords.txt"), home_.filePath(u"headerwords.txt"_s)));
        const auto removeWords = qScopeGuard([&] { QFile::remove(home_.filePath(u"headerwords.txt"_s)); });
        const QString file = files_->filePath(u"fresh.xlsx"_s);
        // Two title lines come above the header, so the suggested skip is 3; passing an empty
        // QString as the dimension leaves the workbook to record its own size.
        test::WriteXlsxRows(file, u"Прайс"_s,
                            {{u"Прайс-лист ООО «Ромашка»"_s},
                             {u"Цены указаны с НДС"_s},
                             u"Код;Бренд;Наименование;Цена, руб.;Остаток;Кратность"_s.split(u';'),
                             {u"OC-100"_s, u"ORVAN"_s, u"Фильтр"_s, u"100.5"_s, u"5"_s, u"1"_s}},
                            QString());
        const int list = AddPriceList(file, u"Прайс$"_s);
        // Escape first, then Return; the list is reopened each time, so the second pass starts
        // from what the first one stored, which is nothing.
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
            TPricelistData& loader = OpenPriceList(list);
            TListDataDlg dialog(check_);
            bool checked = false;
            auto watch = WhenShown<TListDataDlg>([&](TListDataDlg* d) {
                QCOMPARE(d->findChild<QSpinBox*>(u"seSkipRows"_s)->value(), 3);
                QStringList chosen;
                // A "*" marks a combo that has a style sheet, meaning the dialog highlighted it as
                // suggested.
                for (int i = 0; i < 6; ++i)
                    chosen << d->MappingCombo(i)->currentText() + (d->MappingCombo(i)->styleSheet().isEmpty() ? u""_s : u"*"_s);
                // "Наименование" maps to nothing; the other five columns are suggested.
                QCOMPARE(chosen, (QStringList{u"Код детали*"_s, u"Производитель*"_s, u"Нет"_s, u"Цена*"_s,
                                              u"Наличие*"_s, u"Мин. партия*"_s}));
                auto* note = d->findChild<QLabel*>(u"lblSuggestion"_s);
                QVERIFY(note->isVisible());
                QCOMPARE(note->text(), u"Столбцы выбраны по заголовкам в 3-й строке файла и выделены зелёным. Проверьте их "
                                       "и нажмите OK."_s);
                // The operator's own choice is no longer highlighted.
                Choose(d->MappingCombo(4), u"Нет"_s);
                QVERIFY(d->MappingCombo(4)->styleSheet().isEmpty());
                checked = true;
                QTest::keyClick(d, key);
            });
            // Only an accepted dialog is posted, so after Escape the columns stay NULL, shown as
            // "-", and skip rows stays 0.
            const int result = EditListData(dialog, loader);
            QVERIFY(checked);
            if (result == QDialog::Accepted)
                record_.Post(check_);
            QCOMPARE(Stored(list, u"IFNULL(col_detail_code, '-'), IFNULL(col_price_prov, '-'), IFNULL(col_det_exists, '-'), "
                                  "skipstr_num"_s),
                     key == Qt::Key_Escape ? u"-|-|-|0"_s : u"F1|F4|-|3"_s);
        }
    }

    void headerRowsByFileKind_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("stored");
        QTest::newRow("xlsx") << Sheets() << true << u"3"_s;
        QTest::newRow("dbf") << QStringLiteral(VELMAR_TEST_DATA_DIR "/dbf/price1251.dbf") << false << u"0"_s;
        QTest::newRow("mdb") << QStringLiteral(VELMAR_TEST_DATA_DIR "/access/V1997-test.mdb") << false << u"0"_s;
    }
    void headerRowsByFileKind()
    {
        QFETCH(QString, file);
        QFETCH(bool, shown);
        QFETCH(QString, stored);
        // Every row presets skip rows to 3; the dbf and mdb files still store 0.
        const int list = AddPriceList(file, FirstSheet(file), u"skipstr_num = 3"_s);
        TPricelistData& loader = OpenPriceList(list);
        TListDataDlg dialog(check_);
        auto watch = WhenShown<TListDataDlg>([&](TListDataDlg* d) {
            QVERIFY(d->PreviewShown());
            QCOMPARE(d->findChild<QSpinBox*>(u"seSkipRows"_s)->isVisible(), shown);
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QCOMPARE(EditListData(dialog, loader), int(QDialog::Rejected));
        // Saved as the dialog stands.
        dialog.Apply();
        loader.SaveSettings();
        record_.Post(check_);
        QCOMPARE(Stored(list, u"skipstr_num"_s), stored);
    }

    // A file that is not named or not there: told, and nothing opens.
    void missingFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("blank name") << u"  "_s << u"Не задан рабочий файл."_s;
        QTest::newRow("not there") << u"/nonexistent/прайс.xlsx"_s
                                   << u"Файл `/nonexistent/прайс.xlsx` не существует. Возможно изменился путь к "
                                      "файлу. Отредактируйте положение файла и повторите попытку."_s;
    }
    void missingFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        // The dialog is never shown, so no WhenShown callback is set; EditListData rejects after
        // one error box.
        TPricelistData& loader = OpenPriceList(AddPriceList(file, u"Прайс$"_s));
        TListDataDlg dialog(check_);
        prompts_->boxes.clear();
        QCOMPARE(EditListData(dialog, loader), int(QDialog::Rejected));
        QCOMPARE(BoxTexts(), QStringList{text});
        QVERIFY(prompts_->boxes.first().caption.startsWith(u"Ошибка! "_s));
    }

    // A sheet that cannot be opened hides the preview and keeps the mapping as stored.
    void brokenSheetKeepsTheMapping()
    {
        // The table name matches no sheet, while the mapping is preset on three columns.
        const int list = AddPriceList(Sheets(), u"Нет такого$"_s, u"col_detail_code = 'F3', col_producer = 'F1', "
                                                                  "col_price_prov = 'F4'"_s);
        TPricelistData& loader = OpenPriceList(list);
        TListDataDlg dialog(check_);
        prompts_->boxes.clear();
        auto watch = WhenShown<TListDataDlg>([&](TListDataDlg* d) {
            QVERIFY(!d->PreviewShown());
            QVERIFY(!d->findChild<QWidget*>(u"PreviewArea"_s)->isVisible());
            QTest::keyClick(d, Qt::Key_Return);
        });
        QCOMPARE(EditListData(dialog, loader), int(QDialog::Accepted));
        // Exactly one box, a warning that the table does not open; the dialog still opens and OK
        // accepts.
        QCOMPARE(prompts_->boxes.size(), 1);
        QVERIFY(prompts_->boxes.first().text.startsWith(u"Таблица (лист) не открывается!\n\n"_s));
        QVERIFY(prompts_->boxes.first().caption.startsWith(u"Предупреждение"_s));
        record_.Post(check_);
        // The mapping and the unknown table name are stored as they were.
        QCOMPARE(Stored(list, u"col_detail_code, col_producer, col_price_prov, tablename"_s),
                 u"F3|F1|F4|Нет такого$"_s);
    }

    // A table whose name is wider than the list's column is refused, not cut.
    void tooLongTableNameIsRefused()
    {
        // 47 letters plus ".dbf" make 51 characters, one past the 50 the message names.
        const QString name = QString(47, u'п') + u".dbf"_s;
        const QString file = files_->filePath(name);
        QVERIFY(QFile::copy(QStringLiteral(VELMAR_TEST_DATA_DIR "/dbf/price1251.dbf"), file));
        TPricelistData& loader = OpenPriceList(AddPriceList(file, name));
        TListDataDlg dialog(check_);
        prompts_->boxes.clear();
        bool stayed = false;
        auto watch = WhenShown<TListDataDlg>([&](TListDataDlg* d) {
            QVERIFY(d->PreviewShown());
            Choose(d->MappingCombo(0), u"Код детали"_s);
            Choose(d->MappingCombo(1), u"Производитель"_s);
            QVERIFY(d->OkBtn()->isEnabled());
            d->OkBtn()->click();
            // The dialog must still be visible after OK, so it is rejected by hand to end
            // EditListData.
            stayed = d->isVisible();
            d->reject();
        });
        QCOMPARE(EditListData(dialog, loader), int(QDialog::Rejected));
        QVERIFY(stayed);
        QCOMPARE(BoxTexts(), QStringList{u"Имя таблицы (листа) \""_s + name +
                                         u"\" длиннее 50 знаков и не может быть сохранено. Переименуйте лист или файл."_s});
    }

    // A producer found by part code: the view names the look-up, the list stores the
    // constant, its placeholder producer and the mode; "OK" waits for the code column.
    void constantProducerWithLookupMode()
    {
        // Producer 1 is the unknown placeholder the constant falls back to; 5 is a real one.
        check_.Execute(u"INSERT INTO producers (prd_id, prd_name, unknown) VALUES (1, 'Неизвестный', 1), "
                       "(5, 'AJUSA', 0)"_s);
        const int list = AddPriceList(Sheets(), FirstSheet(Sheets()));
        TPricelistData& loader = OpenPriceList(list);
        TListDataDlg dialog(check_);
        // Bind and Prepare set the dialog up without running it, so its actions and combos can be
        // driven directly.
        dialog.Bind(&loader);
        dialog.Prepare();
        QVERIFY(!dialog.OkBtn()->isEnabled());
        auto watch = WhenShown<TNewPreColDlg>([](TNewPreColDlg* d) {
            QCOMPARE(d->ColumnCombo()->currentText(), u"Производитель"_s);
            QVERIFY(d->ModeCombo()->isVisible());
            QCOMPARE(d->focusWidget(), d->ValueCombo());
            // Mode index 2 is the look-up by part code; it disables the value combo, which stays
            // on its first item.
            d->ModeCombo()->setCurrentIndex(2);
            QVERIFY(!d->ValueCombo()->isEnabled());
            QCOMPARE(d->ValueCombo()->currentIndex(), 0);
            d->OkBtn()->click();
        });
        dialog.AddAction()->trigger();
        QTreeWidget* view = dialog.ConstantsView();
        QCOMPARE(view->topLevelItemCount(), 1);
        QCOMPARE(view->topLevelItem(0)->text(0), u"Производитель"_s);
        QCOMPARE(view->topLevelItem(0)->text(1), u"Найти по артикулу среди не ОЕМ-производителей"_s);
        // The producer leaves the drop-downs.
        QCOMPARE(dialog.MappingCombo(0)->findText(u"Производитель"_s), -1);
        QVERIFY(!dialog.OkBtn()->isEnabled());
        Choose(dialog.MappingCombo(2), u"Код детали"_s);
        QVERIFY(dialog.OkBtn()->isEnabled());
        dialog.Apply();
        loader.SaveSettings();
        record_.Post(check_);
        // for_producer 1, the placeholder prd_id 1, UseOEM 2 for the look-up, and the code from
        // combo 2 as F3.
        QCOMPARE(Stored(list, u"for_producer, prd_id, UseOEM, col_detail_code"_s), u"1|1|2|F3"_s);
    }

    // "Отмена" in the constant dialog changes nothing, the look-up mode included; a deleted
    // constant gives the mapped producer back to its column.
    void constantDialogCancelAndDelete()
    {
        check_.Execute(u"INSERT INTO producers (prd_id, prd_name) VALUES (5, 'BOSCH')"_s);
        const int list = AddPriceList(Sheets(), FirstSheet(Sheets()),
                                      u"for_producer = 1, prd_id = 5, UseOEM = 2, col_producer = 'F2'"_s);
        TPricelistData& loader = OpenPriceList(list);
        TListDataDlg dialog(check_);
        dialog.Bind(&loader);
        dialog.Prepare();
        auto watch = WhenShown<TNewPreColDlg>([](TNewPreColDlg* d) {
            // The constant dialog opens on the stored look-up mode; changing it and pressing
            // Escape must leave it unchanged.
            QCOMPARE(d->ModeCombo()->currentIndex(), 2);
            d->ModeCombo()->setCurrentIndex(0);
            QTest::keyClick(d, Qt::Key_Escape);
        });
        dialog.EditAction()->trigger();
        QCOMPARE(loader.ProducerColumn->OemMode, 2);
        QCOMPARE(dialog.ConstantsView()->topLevelItem(0)->text(1), u"Найти по артикулу среди не ОЕМ-производителей"_s);
        // While the constant exists, F2 shows "Нет" even though col_producer holds it.
        QCOMPARE(dialog.MappingCombo(1)->currentText(), u"Нет"_s);
        dialog.DeleteAction()->trigger();
        QCOMPARE(dialog.ConstantsView()->topLevelItemCount(), 0);
        // Deleting the constant gives F2, combo 1, its producer back.
        QCOMPARE(dialog.MappingCombo(1)->currentText(), u"Производитель"_s);
    }

    // The nomenclature dialog shows and stores the unit of the file's weights.
    void weightUnits()
    {
        // The nomenclature kind needs the shop database set on the session.
        session_->IM_Base = db_->shopDatabase();
        const int file = insert(u"INSERT INTO datafile (filename) VALUES (%1)"_s.arg(SqlQuote(Sheets())));
        const int list = insert(u"INSERT INTO detaillist (datafile_id, tablename, weight_units, col_detail_code, "
                                "col_producer) VALUES (%1, %2, 1000, 'F1', 'F2')"_s.arg(file)
                                    .arg(SqlQuote(FirstSheet(Sheets()))));
        record_.Load(check_, u"detaillist"_s, u"detaillist_id"_s, list,
                     FindListKind(TListKindId::Nomenclature)->extraSelect(*session_, list));
        loader_ = FindListKind(TListKindId::Nomenclature)->create(&record_, std::make_unique<TFileData>(Sheets(), QVariant()));
        loader_->LoadSettings();
        TDetaillistDataDlg dialog(check_, true);
        dialog.Bind(loader_.get());
        dialog.Prepare();
        // A stored 1000 shows as "г."; choosing "Кг." stores 1.
        QCOMPARE(dialog.WeightUnits()->currentText(), u"г."_s);
        dialog.WeightUnits()->setCurrentIndex(dialog.WeightUnits()->findText(u"Кг."_s));
        dialog.Apply();
        loader_->SaveSettings();
        record_.Post(check_);
        QCOMPARE(value(u"SELECT weight_units FROM detaillist"_s), u"1"_s);
        // Built with false, the dialog hides the weight units combo.
        TDetaillistDataDlg plain(check_, false);
        QVERIFY(plain.WeightUnits()->isHidden());
    }

    // A producer picked in the dictionary is the constant's value, not yet the column's.
    void pickedProducerIsChosen()
    {
        check_.Execute(u"INSERT INTO producers (prd_id, prd_name) VALUES (7, 'MANN')"_s);
        TPricelistData& loader = OpenPriceList(AddPriceList(Sheets(), FirstSheet(Sheets())));
        TNewPreColDlg dialog(check_);
        // The picker stub adds producer 8 to the database and returns it, standing in for the
        // dictionary.
        dialog.SetProducerPicker([this](TDbConnection&, QWidget*) {
            check_.Execute(u"INSERT INTO producers (prd_id, prd_name) VALUES (8, 'Новый')"_s);
            TProducer p;
            p.prd_id = 8;
            p.prd_name = u"Новый"_s;
            return std::optional<TProducer>(p);
        });
        dialog.Fill(loader, loader.ProducerColumn);
        // Picking is refused until SetAllMode(true) and a second Fill.
        QVERIFY(!dialog.PickBtn()->isEnabled());  // only for the full operator
        dialog.SetAllMode(true);
        dialog.Fill(loader, loader.ProducerColumn);
        dialog.PickBtn()->click();
        QCOMPARE(dialog.ValueCombo()->currentText(), u"Новый"_s);
        // Picking fills only the value combo; Store moves the id into the column and turns on
        // UseConstant.
        QVERIFY(loader.ProducerColumn->ConstantId != u"8"_s);
        dialog.Store();
        QCOMPARE(loader.ProducerColumn->ConstantId, u"8"_s);
        QVERIFY(loader.ProducerColumn->UseConstant);
    }
};

// Runs with a full application object, which the dialogs and widgets need.
QTEST_MAIN(TestListDataDlg)
#include "tst_listdatadlg.moc"
