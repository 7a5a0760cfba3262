/*
 * Exercises the settings dialog TfrmConfig against the process-wide Config() object and the
 * persistent QSettings store: captions and spin-box ranges, controls filled from Config() when the
 * dialog is built, fields enabled by their checkboxes, saving on OK, clamping, an update mode with
 * no radio button, and three ways of cancelling. initTestCase turns on QStandardPaths test mode so
 * the store file is created under a .qttest location. init and cleanup empty that store and reset
 * Config(), so each test starts from a default TConfig. StoreContents reads the store key by key
 * and LoadedFromStore reads it through TConfig::Load, so a test can check both the raw file and
 * what a later load sees. Where the dialog's own signal handling must run, widgets are driven with
 * real mouse and key events on a shown dialog.
 */
#include "base/codepage.h"
#include "base/config.h"
#include "columns/stringprocessor.h"
#include "desk/ui/configdialog.h"
#include "settingsstore.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

using velmar::Config;
using velmar::TConfig;
using velmar::TfrmConfig;
using velmar::ToCp1251;
using velmar::TStringProcessor;
using velmar::test::TestSettingsStore;

namespace {

// Snapshots every key of the settings store with its value as text, so two snapshots compare equal
// only if no key was added, removed or changed in between.
QVariantMap StoreContents()
{
    // Same organization and application pair as in initTestCase, so with test mode on this opens
    // the redirected test file, not the user's settings.
    const QSettings store(QStringLiteral("Norvex"), QStringLiteral("Velmar"));
    QVariantMap m;
    for (const QString& key : store.allKeys())
        m.insert(key, store.value(key).toString());
    return m;
}

// Builds a fresh TConfig and fills it through its own Load, so comparing against it checks what
// was persisted, independent of what Config() holds in memory.
TConfig LoadedFromStore()
{
    TConfig c;
    c.Load();
    return c;
}

// Looks a child up by object name and logs the missing name. When a widget is renamed in the
// dialog, the log then shows which lookup failed.
template <typename W = QWidget>
W* Find(const QWidget& dialog, const char* name)
{
    W* w = dialog.findChild<W*>(QLatin1String(name));
    if (!w)
        qWarning("no widget %s", name);
    return w;
}

void Click(const QWidget& dialog, const char* name)
{
    // With the default QWidget type any named control can be clicked. For a 200x20 checkbox the
    // click lands at (8, 10); for a widget only 10 pixels wide it lands at (5, 10), its middle.
    QWidget* w = Find(dialog, name);
    QVERIFY(w);
    // Near the left edge: boxes and buttons take clicks on their indicator and text only,
    // and a short caption in a wide row does not reach the middle.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(qMin(8, w->width() / 2), w->height() / 2));
}

// Sends one key event per character, with Qt::Key_unknown and the character as its text, so
// characters outside Latin-1 such as Cyrillic reach the widget. If the widget has text selected,
// the first character replaces the selection.
void TypeInto(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Focus and select-all make the typed digits replace the old value instead of being appended. With
// 640 shown, typing "750" leaves 750 rather than producing 640750.
void TypeNumber(QSpinBox* spin, const QString& digits)
{
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, digits);
}

}  // namespace

class TestConfigDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode must be switched on before the store path is read; the QVERIFY then proves the
    // path is redirected. A failure in initTestCase stops the whole run, so no test can touch real
    // settings.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        storeFile_ = QSettings(QStringLiteral("Norvex"), QStringLiteral("Velmar")).fileName();
        QVERIFY(storeFile_.contains(QStringLiteral(".qttest")));
        // Recorded so cleanupTestCase removes the directory only if it did not exist before this
        // run.
        dirExisted_ = QFileInfo(storeFile_).dir().exists();
    }
    void cleanupTestCase()
    {
        // QDir::rmdir removes only an empty directory, so anything else placed next to the store
        // file is left alone.
        QFile::remove(storeFile_);
        if (!dirExisted_)
            QDir().rmdir(QFileInfo(storeFile_).absolutePath());
    }
    void init()
    {
        // Clears the test store and resets the shared Config() before each test, so values set by
        // one test cannot leak into the next. cleanup repeats this so the last test leaves nothing
        // behind.
        TestSettingsStore::Clear();
        Config() = TConfig();
    }
    void cleanup()
    {
        TestSettingsStore::Clear();
        Config() = TConfig();
    }

    void captions_data()
    {
        // Each row names a child widget, a Qt property and its expected text; an empty name means
        // the dialog itself. Leading, trailing and doubled spaces in the expected strings are
        // compared exactly. The row tag is "name property", for example "useUploadQueueCheck
        // toolTip".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const char* property, const QString& expected) {
            QTest::addRow("%s %s", name, property)
                << QString::fromLatin1(name) << QString::fromLatin1(property) << expected;
        };
        row("", "windowTitle", QStringLiteral("Настройки"));
        row("updateModeGroup", "title", QStringLiteral(" Обновление Номенклатуры "));
        row("updateModeAll", "text", QStringLiteral("Все"));
        row("updateModeKnown", "text", QStringLiteral("Только известные"));
        row("updateModeNew", "text", QStringLiteral("Только новые"));
        row("confirmPriceLoadCheck", "text", QStringLiteral("Автоматически сохранять загрузку"));
        row("useUploadQueueCheck", "text", QStringLiteral("Использовать очередь загрузки "));
        row("useUploadQueueCheck", "toolTip", QStringLiteral("Использовать очередь загрузки (при автоматическом режиме )"));
        row("expandTreeCheck", "text", QStringLiteral("Всегда разворачивать список файлов"));
        row("autoDetectTxtFormatCheck", "text", QStringLiteral("Автоматически определять формат текстовых файлов"));
        row("checkPriceDataCheck", "text", QStringLiteral("Выполнять проверку данных по цене и наличию"));
        row("checkPriceDataLabel", "text", QStringLiteral("для обновляемого прайс-листа"));
        row("priceDataDiffThresLabel", "text", QStringLiteral("Максимально возможный процент различия"));
        row("priceDataDiffThresNoteLabel", "text", QStringLiteral("(задается целым числом)"));
        row("checkPriceIncorrectDataCheck", "text", QStringLiteral("Проверять процент некорректных данных для  колонки"));
        row("checkPriceIncorrectDataLabel", "text", QStringLiteral("'цена' загружаемого прайс-листа"));
        row("priceIncorrectDataMaxPercentLabel", "text", QStringLiteral("Максимально возможный процент"));
        row("priceIncorrectDataMaxPercentNoteLabel", "text", QStringLiteral("некорректных данных для колонки 'цена'"));
        row("showPricePosCountDiffCheck", "text", QStringLiteral("Вычислять изменение  количества позиций прайса"));
        row("showPricePosCountDiffCheck", "toolTip",
            QStringLiteral("Включить вычисление и отображение изменения количества позиций прайса при загрузке"));
        row("textProcessingGroup", "title", QStringLiteral("Обработка текстовых данных"));
        row("autoConvertNationalSymbolsCheck", "text", QStringLiteral("Конвертировать символы национальных алфавитов"));
        row("deleteUnprintableSymbolsCheck", "text", QStringLiteral("Удалять непечатные символы"));
        row("trimSpecSymbolsCheck", "text", QStringLiteral("Обрезать крайние спец. символы"));
        row("removeDoubleSpecSymbolsCheck", "text", QStringLiteral("Устранять дублирование спец. символов"));
        row("removeDoubleSpecSymbolsCheck", "toolTip",
            QStringLiteral("Устранять дублирование спец. символов в названии производителя"));
        row("specSymbolsEdit", "toolTip", QStringLiteral("Спецсимволы"));
        row("convertCyrillicSymbolsCheck", "text", QStringLiteral("Конвертировать кириллические символы"));
        row("okButton", "text", QStringLiteral("OK"));
        row("cancelButton", "text", QStringLiteral("Отмена"));
    }
    void captions()
    {
        QFETCH(QString, name);
        QFETCH(QString, property);
        QFETCH(QString, expected);
        TfrmConfig dialog;
        // The empty-name row checks the dialog's own windowTitle.
        QWidget* w = name.isEmpty() ? &dialog : dialog.findChild<QWidget*>(name);
        QVERIFY(w);
        // QObject::property takes a const char*, hence the Latin-1 conversion. An unknown property
        // gives an invalid QVariant whose text is empty, so a misspelt property fails the compare
        // instead of crashing.
        QCOMPARE(w->property(property.toLatin1().constData()).toString(), expected);
    }

    void buttons()
    {
        TfrmConfig dialog;
        // OK must be the default button so that Enter accepts the dialog, and Cancel must not be.
        QVERIFY(Find<QPushButton>(dialog, "okButton")->isDefault());
        QVERIFY(!Find<QPushButton>(dialog, "cancelButton")->isDefault());
        // These ranges, 0..1000 for the difference threshold and 0..100 for the incorrect-data
        // percent, are what numbersClampedToRange relies on when out-of-range values are loaded.
        QCOMPARE(Find<QSpinBox>(dialog, "priceDataDiffThresEdit")->minimum(), 0);
        QCOMPARE(Find<QSpinBox>(dialog, "priceDataDiffThresEdit")->maximum(), 1000);
        QCOMPARE(Find<QSpinBox>(dialog, "priceIncorrectDataMaxPercentEdit")->minimum(), 0);
        QCOMPARE(Find<QSpinBox>(dialog, "priceIncorrectDataMaxPercentEdit")->maximum(), 100);
    }

    void controlsFromConfig()
    {
        // Every field is set before the dialog is constructed, and the controls are checked
        // without showing it, so the dialog must copy Config() into them during construction. Mode
        // 1 must select updateModeKnown and leave the other two radio buttons off.
        Config().DetaliUpdateMode = 1;
        Config().ConfirmPriceLoad = true;
        Config().UseUploadQueue = true;
        Config().ExpandTree = true;
        Config().AutoDetectTxtFormat = false;
        Config().CheckPriceData = true;
        Config().PriceDataDiffThres = 640;
        Config().CheckPriceIncorrectData = false;
        Config().PriceIncorrectDataMaxPercent = 35;
        Config().ShowPricePosCountDiff = true;
        Config().AutoConvertNationalSymbols = false;
        Config().DeleteUnprintableSymbols = false;
        Config().TrimSpecSymbols = true;
        Config().RemoveDoubleSpecSymbols = true;
        // A non-ASCII sign and a space must appear in the line edit unchanged.
        Config().SpecSymbols = QStringLiteral("№ -");
        Config().ConvertCyrillicSymbols = false;
        TfrmConfig dialog;
        QVERIFY(!Find<QRadioButton>(dialog, "updateModeAll")->isChecked());
        QVERIFY(Find<QRadioButton>(dialog, "updateModeKnown")->isChecked());
        QVERIFY(!Find<QRadioButton>(dialog, "updateModeNew")->isChecked());
        QVERIFY(Find<QCheckBox>(dialog, "confirmPriceLoadCheck")->isChecked());
        QVERIFY(Find<QCheckBox>(dialog, "useUploadQueueCheck")->isChecked());
        QVERIFY(Find<QCheckBox>(dialog, "expandTreeCheck")->isChecked());
        QVERIFY(!Find<QCheckBox>(dialog, "autoDetectTxtFormatCheck")->isChecked());
        QVERIFY(Find<QCheckBox>(dialog, "checkPriceDataCheck")->isChecked());
        QCOMPARE(Find<QSpinBox>(dialog, "priceDataDiffThresEdit")->value(), 640);
        QVERIFY(!Find<QCheckBox>(dialog, "checkPriceIncorrectDataCheck")->isChecked());
        QCOMPARE(Find<QSpinBox>(dialog, "priceIncorrectDataMaxPercentEdit")->value(), 35);
        QVERIFY(Find<QCheckBox>(dialog, "showPricePosCountDiffCheck")->isChecked());
        QVERIFY(!Find<QCheckBox>(dialog, "autoConvertNationalSymbolsCheck")->isChecked());
        QVERIFY(!Find<QCheckBox>(dialog, "deleteUnprintableSymbolsCheck")->isChecked());
        QVERIFY(Find<QCheckBox>(dialog, "trimSpecSymbolsCheck")->isChecked());
        QVERIFY(Find<QCheckBox>(dialog, "removeDoubleSpecSymbolsCheck")->isChecked());
        QCOMPARE(Find<QLineEdit>(dialog, "specSymbolsEdit")->text(), QStringLiteral("№ -"));
        QVERIFY(!Find<QCheckBox>(dialog, "convertCyrillicSymbolsCheck")->isChecked());
    }

    void enabling_data()
    {
        // Each of the six box combinations runs twice. In "opened" rows the state comes from
        // Config() when the dialog opens; in "clicked" rows it is reached by clicking from the
        // opposite state. The first case tests the initial enabling, the second the handling of
        // toggles.
        QTest::addColumn<bool>("byClick");
        QTest::addColumn<bool>("checkPriceData");
        QTest::addColumn<bool>("checkIncorrect");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<bool>("removeDouble");
        for (const bool byClick : {false, true}) {
            const char* how = byClick ? "clicked" : "opened";
            QTest::addRow("%s all off", how) << byClick << false << false << false << false;
            QTest::addRow("%s price data", how) << byClick << true << false << false << false;
            QTest::addRow("%s incorrect data", how) << byClick << false << true << false << false;
            QTest::addRow("%s trim", how) << byClick << false << false << true << false;
            QTest::addRow("%s remove double", how) << byClick << false << false << false << true;
            QTest::addRow("%s all on", how) << byClick << true << true << true << true;
        }
    }
    void enabling()
    {
        QFETCH(bool, byClick);
        QFETCH(bool, checkPriceData);
        QFETCH(bool, checkIncorrect);
        QFETCH(bool, trim);
        QFETCH(bool, removeDouble);
        // When clicking, the dialog opens with every box the other way round.
        Config().CheckPriceData = checkPriceData != byClick;
        Config().CheckPriceIncorrectData = checkIncorrect != byClick;
        // For the row "clicked trim", trim and byClick are both true, so the box opens off and the
        // click below turns it on, while the other three boxes open on and are clicked off.
        Config().TrimSpecSymbols = trim != byClick;
        Config().RemoveDoubleSpecSymbols = removeDouble != byClick;
        TfrmConfig dialog;
        // The dialog is shown and its exposure awaited, so the mouse clicks below hit laid-out,
        // visible widgets.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (byClick) {
            Click(dialog, "checkPriceDataCheck");
            Click(dialog, "checkPriceIncorrectDataCheck");
            Click(dialog, "trimSpecSymbolsCheck");
            Click(dialog, "removeDoubleSpecSymbolsCheck");
        }
        QCOMPARE(Find<QCheckBox>(dialog, "checkPriceDataCheck")->isChecked(), checkPriceData);
        for (const char* name : {"priceDataDiffThresEdit", "priceDataDiffThresLabel", "priceDataDiffThresNoteLabel"})
            QVERIFY2(Find(dialog, name)->isEnabled() == checkPriceData, name);
        for (const char* name : {"priceIncorrectDataMaxPercentEdit", "priceIncorrectDataMaxPercentLabel",
                                 "priceIncorrectDataMaxPercentNoteLabel"})
            QVERIFY2(Find(dialog, name)->isEnabled() == checkIncorrect, name);
        // The symbols edit depends on two boxes and stays enabled if either trimming or
        // de-duplication is on. It is disabled only in the "all off", "price data" and "incorrect
        // data" rows.
        QCOMPARE(Find(dialog, "specSymbolsEdit")->isEnabled(), trim || removeDouble);
        // The labels under the two checkboxes stay as they are.
        QVERIFY(Find(dialog, "checkPriceDataLabel")->isEnabled());
        QVERIFY(Find(dialog, "checkPriceIncorrectDataLabel")->isEnabled());
        // Converting Cyrillic has no say in it.
        Click(dialog, "convertCyrillicSymbolsCheck");
        QCOMPARE(Find(dialog, "specSymbolsEdit")->isEnabled(), trim || removeDouble);
    }

    void okSaves()
    {
        {
            QSettings store(QStringLiteral("Norvex"), QStringLiteral("Velmar"));
            // The key is not one the dialog edits. The QSettings is destroyed at the closing
            // brace, which writes the value out before the dialog saves.
            store.setValue(QStringLiteral("LastSelection"), QStringLiteral("Shop"));
        }
        Config().TrimSpecSymbols = true;
        Config().AutoClose = true;  // not in the dialog, saved as it is
        // Set in memory only, and not in the dialog, to show that saving keeps values it does not
        // edit.
        Config().Comment = 200;
        TfrmConfig dialog;
        QSignalSpy saved(&dialog, &TfrmConfig::settingsSaved);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // The radio button gives mode 2. Each listed checkbox is clicked once, so it saves the
        // opposite of what the dialog opened with. trimSpecSymbolsCheck is not clicked and stays
        // true as set above, which also keeps the symbols edit enabled.
        Click(dialog, "updateModeNew");
        for (const char* name :
             {"confirmPriceLoadCheck", "useUploadQueueCheck", "expandTreeCheck", "autoDetectTxtFormatCheck",
              "checkPriceDataCheck", "checkPriceIncorrectDataCheck", "showPricePosCountDiffCheck",
              "autoConvertNationalSymbolsCheck", "deleteUnprintableSymbolsCheck", "removeDoubleSpecSymbolsCheck",
              "convertCyrillicSymbolsCheck"})
            Click(dialog, name);
        // 750 lies inside 0..1000, so it is saved as typed.
        TypeNumber(Find<QSpinBox>(dialog, "priceDataDiffThresEdit"), QStringLiteral("750"));
        auto* symbols = Find<QLineEdit>(dialog, "specSymbolsEdit");
        symbols->setFocus();
        // Select-all makes the typed text replace the current symbols instead of extending them.
        symbols->selectAll();
        TypeInto(symbols, QStringLiteral("№-ё"));
        // Clicking the button, rather than calling accept(), runs the same path as the operator's
        // click.
        Click(dialog, "okButton");

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // One accepted dialog must emit settingsSaved exactly once.
        QCOMPARE(saved.count(), 1);
        TConfig expected;
        expected.DetaliUpdateMode = 2;
        expected.ConfirmPriceLoad = true;
        expected.UseUploadQueue = true;
        expected.ExpandTree = true;
        expected.AutoDetectTxtFormat = false;
        expected.CheckPriceData = true;
        expected.PriceDataDiffThres = 750;
        expected.CheckPriceIncorrectData = false;
        // The incorrect-data percent was not edited, so it is saved as the dialog opened it.
        expected.PriceIncorrectDataMaxPercent = 100;
        expected.ShowPricePosCountDiff = true;
        expected.AutoConvertNationalSymbols = false;
        expected.DeleteUnprintableSymbols = false;
        expected.TrimSpecSymbols = true;
        expected.RemoveDoubleSpecSymbols = true;
        expected.SpecSymbols = QStringLiteral("№-ё");
        expected.ConvertCyrillicSymbols = false;
        expected.AutoClose = true;
        expected.Comment = 200;
        // Config() in memory and a fresh load from the store must both equal the expectation,
        // including the AutoClose and Comment values the dialog does not edit.
        QCOMPARE(Config(), expected);
        QCOMPARE(LoadedFromStore(), expected);
        // The key written before the dialog opened must survive the dialog's save.
        QCOMPARE(StoreContents().value(QStringLiteral("LastSelection")).toString(), QStringLiteral("Shop"));
        // The next load cleans with the new special symbols.
        QCOMPARE(TStringProcessor::Instance()->SpecSymbols(), ToCp1251(QStringLiteral("№-ё")));
    }

    void numbersClampedToRange_data()
    {
        // Values outside the spin-box ranges are put into Config(), shown, then accepted. The
        // saved value is the clamped one from the spin box: 1001 becomes 1000, 101 becomes 100,
        // and -1 and -5 become 0. "inside" and "lowest" check the range ends pass unchanged.
        QTest::addColumn<int>("diffThres");
        QTest::addColumn<int>("maxPercent");
        QTest::addColumn<int>("savedDiffThres");
        QTest::addColumn<int>("savedMaxPercent");
        QTest::newRow("inside") << 1000 << 100 << 1000 << 100;
        QTest::newRow("lowest") << 0 << 0 << 0 << 0;
        QTest::newRow("above") << 1001 << 101 << 1000 << 100;
        QTest::newRow("below") << -1 << -5 << 0 << 0;
    }
    void numbersClampedToRange()
    {
        QFETCH(int, diffThres);
        QFETCH(int, maxPercent);
        QFETCH(int, savedDiffThres);
        QFETCH(int, savedMaxPercent);
        Config().CheckPriceData = true;
        Config().PriceDataDiffThres = diffThres;
        Config().PriceIncorrectDataMaxPercent = maxPercent;
        TfrmConfig dialog;
        // accept() is called directly, without showing the dialog, so the save takes whatever the
        // spin boxes hold after clamping.
        dialog.accept();
        QCOMPARE(Config().PriceDataDiffThres, savedDiffThres);
        QCOMPARE(Config().PriceIncorrectDataMaxPercent, savedMaxPercent);
        // The threshold is also read back from the store, to show that the clamped value is what
        // was persisted.
        QCOMPARE(LoadedFromStore().PriceDataDiffThres, savedDiffThres);
    }

    // A mode the dialog has no choice for is neither shown nor overwritten.
    void unknownModeKept()
    {
        Config().DetaliUpdateMode = 4;
        TfrmConfig dialog;
        for (const char* name : {"updateModeAll", "updateModeKnown", "updateModeNew"})
            QVERIFY2(!Find<QRadioButton>(dialog, name)->isChecked(), name);
        // Accepting with no radio button checked must leave mode 4 as it was.
        dialog.accept();
        QCOMPARE(Config().DetaliUpdateMode, 4);
    }

    void cancelUndoes_data()
    {
        // Two starting stores, one written by Save and one left empty by init, crossed with three
        // ways of dismissing: the Cancel button, Escape and close().
        QTest::addColumn<bool>("storeExists");
        QTest::addColumn<QString>("how");
        for (const bool exists : {true, false}) {
            const char* store = exists ? "saved" : "empty";
            for (const char* how : {"button", "escape", "close"})
                QTest::addRow("%s store, %s", store, how) << exists << QString::fromLatin1(how);
        }
    }
    void cancelUndoes()
    {
        QFETCH(bool, storeExists);
        QFETCH(QString, how);
        TConfig stored;
        if (storeExists) {
            stored.DetaliUpdateMode = 1;
            stored.CheckPriceData = true;
            stored.PriceDataDiffThres = 300;
            stored.SpecSymbols = QStringLiteral("#");
            stored.AutoClose = true;
            stored.Comment = 250;
            // Only the "saved" rows write a store; the "empty" rows keep the store init cleared.
            stored.Save();
        }
        // Taken after the store is set up and before the dialog opens, so any write while the
        // dialog is open makes the final comparison fail.
        const QVariantMap before = StoreContents();
        Config() = stored;
        Config().LastProxy = QStringLiteral("unsaved");  // in memory only, not in the store

        TfrmConfig dialog;
        QSignalSpy saved(&dialog, &TfrmConfig::settingsSaved);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Edits are made in several kinds of control, so cancelling must undo radio, checkbox,
        // spin box and line edit changes alike.
        Click(dialog, "updateModeNew");
        Click(dialog, "expandTreeCheck");
        Click(dialog, "trimSpecSymbolsCheck");
        Click(dialog, "checkPriceDataCheck");
        // The second click returns the price-data box to its starting state after two changes.
        Click(dialog, "checkPriceDataCheck");
        TypeNumber(Find<QSpinBox>(dialog, "priceDataDiffThresEdit"), QStringLiteral("9"));
        auto* symbols = Find<QLineEdit>(dialog, "specSymbolsEdit");
        symbols->setFocus();
        // No select-all here, so the two characters are added to the symbols already shown.
        TypeInto(symbols, QStringLiteral("жж"));

        if (how == QLatin1String("button"))
            Click(dialog, "cancelButton");
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();

        // Each of the three ways must hide the dialog, report Rejected, emit no settingsSaved and
        // leave every key of the store as it was.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(StoreContents(), before);
        // The expectation has LastProxy empty although Config() held "unsaved" before the dialog
        // opened. After cancelling, Config() must match what was stored, and that value was never
        // saved.
        stored.LastProxy.clear();
        QCOMPARE(Config(), stored);
    }

private:
    // Path of the redirected settings file, taken in initTestCase and removed in cleanupTestCase.
    QString storeFile_;
    bool dirExisted_ = false;
};

// QTEST_MAIN supplies main() and runs the private slots in declaration order, each data-driven one
// once per row.
QTEST_MAIN(TestConfigDialog)
#include "tst_configdialog.moc"
