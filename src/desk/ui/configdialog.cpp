/*
 * Builds the settings dialog over the live Config(): the constructor lays out the widgets, reads
 * the current values into them and sets which fields are enabled, and done() is the single place
 * where the dialog ends. On OK, done() copies the widgets back into Config(), saves it, rebuilds
 * the string processor from the new special symbols and emits settingsSaved once the dialog has
 * closed. On any other result it reloads Config() from the store. Four checkboxes are wired to
 * updateEnabled, which greys out the fields they control. The small helpers give most widgets an
 * object name as they are created.
 */
#include "desk/ui/configdialog.h"

#include "widgets/windowplacement.h"

#include "base/config.h"
#include "columns/stringprocessor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velmar {

namespace {

// Sets the object name and returns the same pointer, so a widget can be created, named and
// assigned in one expression; W keeps the concrete type for the caller.
template <typename W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QCheckBox* NewCheck(const QString& text, const char* name)
{
    return Named(new QCheckBox(text), name);
}

QLabel* NewLabel(const QString& text, const char* name)
{
    return Named(new QLabel(text), name);
}

// The minimum is always 0; callers pass 100 for percentages and 1000 for the wider threshold and
// the ratio factor.
QSpinBox* NewSpin(int maximum, const char* name)
{
    auto* spin = Named(new QSpinBox, name);
    spin->setRange(0, maximum);
    return spin;
}

// A label that explains the checkbox above it, set in under the box's text.
QLabel* Indented(QLabel* label)
{
    label->setIndent(20);
    return label;
}

}  // namespace

TfrmConfig::TfrmConfig(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Настройки"));

    auto* modeBox = Named(new QGroupBox(QStringLiteral(" Обновление Номенклатуры ")), "updateModeGroup");
    auto* modeLayout = new QVBoxLayout(modeBox);
    // The group belongs to the dialog, not to the group box. The ids 0, 1 and 2 given to the
    // buttons below are the numbers that Config().DetaliUpdateMode stores.
    updateMode_ = new QButtonGroup(this);
    const std::pair<QString, const char*> modes[] = {
        {QStringLiteral("Все"), "updateModeAll"},
        {QStringLiteral("Только известные"), "updateModeKnown"},
        {QStringLiteral("Только новые"), "updateModeNew"},
    };
    // The bound 3 matches the modes array. The index doubles as the button id, so the order of the
    // array fixes which stored number means which mode.
    for (int i = 0; i < 3; ++i) {
        auto* button = Named(new QRadioButton(modes[i].first), modes[i].second);
        updateMode_->addButton(button, i);
        modeLayout->addWidget(button);
    }

    confirmPriceLoad_ = NewCheck(QStringLiteral("Автоматически сохранять загрузку"), "confirmPriceLoadCheck");
    useUploadQueue_ = NewCheck(QStringLiteral("Использовать очередь загрузки "), "useUploadQueueCheck");
    useUploadQueue_->setToolTip(QStringLiteral("Использовать очередь загрузки (при автоматическом режиме )"));
    expandTree_ = NewCheck(QStringLiteral("Всегда разворачивать список файлов"), "expandTreeCheck");
    autoDetectTxtFormat_ = NewCheck(QStringLiteral("Автоматически определять формат текстовых файлов"),
                                    "autoDetectTxtFormatCheck");

    checkPriceData_ = NewCheck(QStringLiteral("Выполнять проверку данных по цене и наличию"), "checkPriceDataCheck");
    auto* checkPriceDataLabel =
        Indented(NewLabel(QStringLiteral("для обновляемого прайс-листа"), "checkPriceDataLabel"));
    priceDataDiffThresLabel_ =
        NewLabel(QStringLiteral("Максимально возможный процент различия"), "priceDataDiffThresLabel");
    priceDataDiffThres_ = NewSpin(1000, "priceDataDiffThresEdit");
    priceDataDiffThresNote_ = NewLabel(QStringLiteral("(задается целым числом)"), "priceDataDiffThresNoteLabel");

    checkPriceIncorrectData_ = NewCheck(QStringLiteral("Проверять процент некорректных данных для  колонки"),
                                        "checkPriceIncorrectDataCheck");
    auto* checkPriceIncorrectDataLabel =
        Indented(NewLabel(QStringLiteral("'цена' загружаемого прайс-листа"), "checkPriceIncorrectDataLabel"));
    priceIncorrectDataMaxPercentLabel_ =
        NewLabel(QStringLiteral("Максимально возможный процент"), "priceIncorrectDataMaxPercentLabel");
    priceIncorrectDataMaxPercent_ = NewSpin(100, "priceIncorrectDataMaxPercentEdit");
    priceIncorrectDataMaxPercentNote_ = NewLabel(QStringLiteral("некорректных данных для колонки 'цена'"),
                                                 "priceIncorrectDataMaxPercentNoteLabel");

    showPricePosCountDiff_ = NewCheck(QStringLiteral("Вычислять изменение  количества позиций прайса"),
                                      "showPricePosCountDiffCheck");
    showPricePosCountDiff_->setToolTip(
        QStringLiteral("Включить вычисление и отображение изменения количества позиций прайса при загрузке"));

    // A price list's load that looks wrong is held before it is saved.
    auto* guardBox = Named(new QGroupBox(QStringLiteral("Задерживать загрузку прайс-листа")), "guardGroup");
    auto* guardLayout = new QGridLayout(guardBox);
    // The removed and changed guards are percentages capped at 100. The ratio guard is a factor N
    // up to 1000. A value of 0 switches its check off, as the note under them says.
    guardRemoved_ = NewSpin(100, "guardRemovedEdit");
    guardChanged_ = NewSpin(100, "guardChangedEdit");
    guardRatio_ = NewSpin(1000, "guardRatioEdit");
    const std::pair<QString, QSpinBox*> guards[] = {
        {QStringLiteral("если удалено позиций больше, %"), guardRemoved_},
        {QStringLiteral("если цена изменилась больше\nчем на 50 % у позиций, %"), guardChanged_},
        {QStringLiteral("если медиана отношения цен\nбольше N или меньше 1/N, N ="), guardRatio_},
    };
    // Each row puts the caption in column 0 and its spin box in column 1. The note then spans both
    // columns on row 3.
    for (int row = 0; row < 3; ++row) {
        guardLayout->addWidget(new QLabel(guards[row].first), row, 0);
        guardLayout->addWidget(guards[row].second, row, 1);
    }
    guardLayout->addWidget(NewLabel(QStringLiteral("(0 — не проверять)"), "guardNoteLabel"), 3, 0, 1, 2);
    // Row 4 is empty and takes the spare height, so the three guard rows and the note stay at the
    // top when the text box beside this one is taller.
    guardLayout->setRowStretch(4, 1);

    auto* textBox = Named(new QGroupBox(QStringLiteral("Обработка текстовых данных")), "textProcessingGroup");
    auto* textLayout = new QVBoxLayout(textBox);
    autoConvertNationalSymbols_ = NewCheck(QStringLiteral("Конвертировать символы национальных алфавитов"),
                                           "autoConvertNationalSymbolsCheck");
    deleteUnprintableSymbols_ = NewCheck(QStringLiteral("Удалять непечатные символы"), "deleteUnprintableSymbolsCheck");
    trimSpecSymbols_ = NewCheck(QStringLiteral("Обрезать крайние спец. символы"), "trimSpecSymbolsCheck");
    removeDoubleSpecSymbols_ =
        NewCheck(QStringLiteral("Устранять дублирование спец. символов"), "removeDoubleSpecSymbolsCheck");
    removeDoubleSpecSymbols_->setToolTip(
        QStringLiteral("Устранять дублирование спец. символов в названии производителя"));
    // The characters typed here are what TStringProcessor::Rebuild receives when OK is pressed.
    specSymbols_ = Named(new QLineEdit, "specSymbolsEdit");
    specSymbols_->setToolTip(QStringLiteral("Спецсимволы"));
    convertCyrillicSymbols_ =
        NewCheck(QStringLiteral("Конвертировать кириллические символы"), "convertCyrillicSymbolsCheck");
    textLayout->addWidget(autoConvertNationalSymbols_);
    textLayout->addWidget(deleteUnprintableSymbols_);
    textLayout->addWidget(trimSpecSymbols_);
    textLayout->addWidget(removeDoubleSpecSymbols_);
    textLayout->addWidget(specSymbols_);
    textLayout->addWidget(convertCyrillicSymbols_);

    auto* ok = Named(new QPushButton(QStringLiteral("OK")), "okButton");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Отмена")), "cancelButton");
    // Both buttons end in done() through accept and reject, so saving and reloading happen in that
    // one method.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modeBox);
    layout->addWidget(confirmPriceLoad_);
    layout->addWidget(useUploadQueue_);
    layout->addWidget(expandTree_);
    layout->addWidget(autoDetectTxtFormat_);
    layout->addWidget(checkPriceData_);
    layout->addWidget(checkPriceDataLabel);
    // The spin box spans both rows of its grid and sits beside the caption and the note under it;
    // the same pattern is used for the percent row below.
    auto* diffRow = new QGridLayout;
    layout->addLayout(diffRow);
    diffRow->addWidget(priceDataDiffThresLabel_, 0, 0);
    diffRow->addWidget(priceDataDiffThresNote_, 1, 0);
    diffRow->addWidget(priceDataDiffThres_, 0, 1, 2, 1);
    layout->addWidget(checkPriceIncorrectData_);
    layout->addWidget(checkPriceIncorrectDataLabel);
    auto* percentRow = new QGridLayout;
    layout->addLayout(percentRow);
    percentRow->addWidget(priceIncorrectDataMaxPercentLabel_, 0, 0);
    percentRow->addWidget(priceIncorrectDataMaxPercentNote_, 1, 0);
    percentRow->addWidget(priceIncorrectDataMaxPercent_, 0, 1, 2, 1);
    layout->addWidget(showPricePosCountDiff_);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(textBox);
    boxes->addWidget(guardBox);
    layout->addLayout(boxes);
    layout->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Only these four boxes control other widgets; the remaining checkboxes need no handler.
    for (QCheckBox* box : {checkPriceData_, checkPriceIncorrectData_, trimSpecSymbols_, removeDoubleSpecSymbols_})
        connect(box, &QCheckBox::toggled, this, &TfrmConfig::updateEnabled);

    // The order matters. setChecked in readConfig emits toggled only when the state actually
    // changes, so a box that stays unchecked never triggers updateEnabled; the explicit call
    // afterwards applies the enabled states in every case.
    readConfig();
    updateEnabled();
}

// OK, Cancel, Escape and closing the window all arrive here with a result code.
void TfrmConfig::done(int result)
{
    if (result == QDialog::Accepted) {
        // The widgets are copied into Config() before it is saved, and the string processor is
        // rebuilt from the SpecSymbols that have just been written.
        writeConfig();
        Config().Save();
        TStringProcessor::Rebuild(Config().SpecSymbols);
    } else {
        // Reloading makes the live object match the store again.
        Config().Load();
    }
    // settingsSaved is emitted only after the base done() has closed the dialog and set its
    // result, so handlers see the dialog closed and the new settings already in place.
    QDialog::done(result);
    if (result == QDialog::Accepted)
        Q_EMIT settingsSaved();
}

void TfrmConfig::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a window is restored.
    // Only a show started by the program re-centres the dialog.
    if (event->spontaneous())
        return;
    CentreOnScreen(this);
}

void TfrmConfig::readConfig()
{
    // Reads the live object, not the store.
    const TConfig& c = Config();
    // A mode outside the three choices leaves none checked and is kept as it is.
    if (QAbstractButton* mode = updateMode_->button(c.DetaliUpdateMode))
        mode->setChecked(true);
    confirmPriceLoad_->setChecked(c.ConfirmPriceLoad);
    useUploadQueue_->setChecked(c.UseUploadQueue);
    expandTree_->setChecked(c.ExpandTree);
    autoDetectTxtFormat_->setChecked(c.AutoDetectTxtFormat);
    checkPriceData_->setChecked(c.CheckPriceData);
    priceDataDiffThres_->setValue(c.PriceDataDiffThres);
    checkPriceIncorrectData_->setChecked(c.CheckPriceIncorrectData);
    priceIncorrectDataMaxPercent_->setValue(c.PriceIncorrectDataMaxPercent);
    guardRemoved_->setValue(c.GuardRemovedPercent);
    guardChanged_->setValue(c.GuardChangedPercent);
    guardRatio_->setValue(c.GuardRatioFactor);
    showPricePosCountDiff_->setChecked(c.ShowPricePosCountDiff);
    autoConvertNationalSymbols_->setChecked(c.AutoConvertNationalSymbols);
    deleteUnprintableSymbols_->setChecked(c.DeleteUnprintableSymbols);
    trimSpecSymbols_->setChecked(c.TrimSpecSymbols);
    removeDoubleSpecSymbols_->setChecked(c.RemoveDoubleSpecSymbols);
    specSymbols_->setText(c.SpecSymbols);
    convertCyrillicSymbols_->setChecked(c.ConvertCyrillicSymbols);
}

void TfrmConfig::writeConfig()
{
    TConfig& c = Config();
    // checkedId is -1 when no button is checked, which happens when the mode read in was outside
    // 0..2. In that case the stored mode is left unchanged, matching readConfig.
    if (updateMode_->checkedId() >= 0)
        c.DetaliUpdateMode = updateMode_->checkedId();
    c.ConfirmPriceLoad = confirmPriceLoad_->isChecked();
    c.UseUploadQueue = useUploadQueue_->isChecked();
    c.ExpandTree = expandTree_->isChecked();
    c.AutoDetectTxtFormat = autoDetectTxtFormat_->isChecked();
    c.CheckPriceData = checkPriceData_->isChecked();
    // Text still being typed into a number edit counts.
    priceDataDiffThres_->interpretText();
    // value() always lies inside the spin box's range, 0..1000 here.
    c.PriceDataDiffThres = priceDataDiffThres_->value();
    c.CheckPriceIncorrectData = checkPriceIncorrectData_->isChecked();
    priceIncorrectDataMaxPercent_->interpretText();
    c.PriceIncorrectDataMaxPercent = priceIncorrectDataMaxPercent_->value();
    // The same applies to the three guard values: text still being typed is taken before the
    // values are read.
    for (QSpinBox* spin : {guardRemoved_, guardChanged_, guardRatio_})
        spin->interpretText();
    c.GuardRemovedPercent = guardRemoved_->value();
    c.GuardChangedPercent = guardChanged_->value();
    c.GuardRatioFactor = guardRatio_->value();
    c.ShowPricePosCountDiff = showPricePosCountDiff_->isChecked();
    c.AutoConvertNationalSymbols = autoConvertNationalSymbols_->isChecked();
    c.DeleteUnprintableSymbols = deleteUnprintableSymbols_->isChecked();
    c.TrimSpecSymbols = trimSpecSymbols_->isChecked();
    c.RemoveDoubleSpecSymbols = removeDoubleSpecSymbols_->isChecked();
    // The text is stored exactly as typed, with no trimming.
    c.SpecSymbols = specSymbols_->text();
    c.ConvertCyrillicSymbols = convertCyrillicSymbols_->isChecked();
}

// Each threshold, its caption and its note are usable only while their checkbox is on. Disabling
// them keeps their values, and writeConfig still saves those values on OK.
void TfrmConfig::updateEnabled()
{
    const bool diff = checkPriceData_->isChecked();
    priceDataDiffThres_->setEnabled(diff);
    priceDataDiffThresLabel_->setEnabled(diff);
    priceDataDiffThresNote_->setEnabled(diff);

    const bool incorrect = checkPriceIncorrectData_->isChecked();
    priceIncorrectDataMaxPercent_->setEnabled(incorrect);
    priceIncorrectDataMaxPercentLabel_->setEnabled(incorrect);
    priceIncorrectDataMaxPercentNote_->setEnabled(incorrect);

    // The symbol list is shared by trimming and de-duplication, so it stays editable while either
    // of the two is checked.
    specSymbols_->setEnabled(trimSpecSymbols_->isChecked() || removeDoubleSpecSymbols_->isChecked());
}

}  // namespace velmar
