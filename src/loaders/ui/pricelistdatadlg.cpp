/*
 * Extends the detail-list dialog with a price list's settings. These are the enabled flag, the
 * load mode (0 by code and producer, 1 by article and supplier) and three limits of its own for
 * the load guard. Prepare reads the loader's mode, the record's flag and the stored limits into
 * the controls. Apply writes them back to the loader and the list record. A click on a mode, and
 * each show of the dialog, applies the checked mode to the loader and refreshes the columns.
 */
#include "loaders/ui/pricelistdatadlg.h"

#include "base/applog.h"
#include "columns/listrecord.h"
#include "db/dbconnection.h"
#include "loaders/pricelistdata.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

namespace velmar {

namespace {

const QString EnabledField = QStringLiteral("is_enabled");

}  // namespace

TPricelistDataDlg::TPricelistDataDlg(TDbConnection& connection, QWidget* parent)
    : TDetaillistDataDlg(connection, false, parent)
{
    setObjectName(QStringLiteral("PricelistDataDlg"));
    setWindowTitle(QStringLiteral("Редакция прайс-листа"));
    enabled_ = new QCheckBox(QStringLiteral("Включен"), this);
    enabled_->setObjectName(QStringLiteral("cbEnabled"));
    loadModeBox_ = new QGroupBox(QStringLiteral(" Режим загрузки: "), this);
    loadModeBox_->setObjectName(QStringLiteral("rgLoadMode"));
    loadMode_ = new QButtonGroup(this);
    auto* modes = new QHBoxLayout(loadModeBox_);
    const QString captions[] = {QStringLiteral("код детали / производитель"), QStringLiteral("артикул / поставщик")};
    for (int mode = 0; mode < 2; ++mode) {
        auto* button = new QRadioButton(captions[mode], loadModeBox_);
        button->setObjectName(QStringLiteral("rbLoadMode%1").arg(mode));
        // Each button's id is its mode, so checkedId() can be assigned directly to LoadMode.
        loadMode_->addButton(button, mode);
        modes->addWidget(button);
    }
    connect(loadMode_, &QButtonGroup::idClicked, this, [this] { rgLoadModeClick(); });
    AddFieldRow(enabled_, loadModeBox_);

    // The guard's limits for this list; "общий" leaves the settings' in force.
    guardRow_ = new QWidget(this);
    auto* guard = new QHBoxLayout(guardRow_);
    guard->setContentsMargins(0, 0, 0, 0);
    const struct {
        QString caption;
        QString tip;
        int maximum;
    } limits[] = {{QStringLiteral("удалено, %"), QStringLiteral("Удалено позиций больше, %"), 100},
                  {QStringLiteral("цена ±50 %, %"), QStringLiteral("Цена изменилась больше чем на 50 % у позиций, %"), 100},
                  {QStringLiteral("отношение цен, N"),
                   QStringLiteral("Медиана отношения новой цены к прежней больше N или меньше 1/N"), 1000}};
    for (int i = 0; i < 3; ++i) {
        guard_[i] = new QSpinBox(guardRow_);
        guard_[i]->setObjectName(QStringLiteral("seGuard%1").arg(i));
        // The minimum, -1, is displayed as "общий" through the special value text and stands for
        // no limit of the list's own. 0 means the check is skipped.
        guard_[i]->setRange(-1, limits[i].maximum);
        guard_[i]->setSpecialValueText(QStringLiteral("общий"));
        guard_[i]->setToolTip(limits[i].tip + QStringLiteral("; «общий» — как в настройках, 0 — не проверять."));
        auto* label = new QLabel(limits[i].caption, guardRow_);
        label->setToolTip(guard_[i]->toolTip());
        guard->addWidget(label);
        guard->addWidget(guard_[i]);
    }
    guard->addStretch();
    AddFieldRow(new QLabel(QStringLiteral("Задерживать загрузку:"), this), guardRow_, 2);
}

void TPricelistDataDlg::Prepare()
{
    auto* loader = dynamic_cast<TPricelistData*>(Loader());
    // A mode outside 0..1 leaves no button checked, and Apply then keeps the loader's mode.
    if (loader && loader->LoadMode >= 0 && loader->LoadMode < 2)
        loadMode_->button(loader->LoadMode)->setChecked(true);
    // Anything other than "0", including an empty value, counts as enabled.
    enabled_->setChecked(Loader()->ListRecord->Text(EnabledField).trimmed() != QLatin1String("0"));
    // An update changes prices in place: the guard counts price lists only.
    const bool guarded = Loader()->ReplacesOwnPositions();
    guardRow_->setVisible(guarded);
    const int list = int(Loader()->ListRecord->Id());
    TListGuard own;
    try {
        // A list without an id above zero has no stored limits, and neither does a loader that
        // does not replace its own positions.
        if (guarded && list > 0)
            own = LoadListGuard(Connection(), Loader()->GetListTableName(), list);
    } catch (const TDbError& e) {
        // A database without the table: the list shows the settings' limits.
        WriteAppLog(QStringLiteral("Пределы прайс-листа не прочитаны"), e.Message());
    }
    const std::optional<int>* values[] = {&own.removedPercent, &own.changedPercent, &own.ratioFactor};
    for (int i = 0; i < 3; ++i)
        guard_[i]->setValue(values[i]->value_or(-1));
    TDetaillistDataDlg::Prepare();
}

void TPricelistDataDlg::Apply()
{
    TDetaillistDataDlg::Apply();
    if (auto* loader = dynamic_cast<TPricelistData*>(Loader()); loader && loadMode_->checkedId() >= 0)
        loader->LoadMode = loadMode_->checkedId();
    Loader()->ListRecord->Set(EnabledField, enabled_->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // isHidden reflects the setVisible(false) from Prepare even before the dialog is shown. When
    // the row is hidden, the loader's Guard is left as it was.
    if (!guardRow_->isHidden()) {
        TListGuard own;
        std::optional<int>* values[] = {&own.removedPercent, &own.changedPercent, &own.ratioFactor};
        for (int i = 0; i < 3; ++i) {
            // Text typed but not yet committed is taken into value() before reading it.
            guard_[i]->interpretText();
            // -1 leaves the limit empty so the settings apply; 0 is stored as given.
            if (guard_[i]->value() >= 0)
                *values[i] = guard_[i]->value();
        }
        Loader()->Guard = own;
    }
}

void TPricelistDataDlg::rgLoadModeClick()
{
    auto* loader = dynamic_cast<TPricelistData*>(Loader());
    // The method does nothing for a loader that is not a price list or when no mode is checked.
    if (!loader || loadMode_->checkedId() < 0)
        return;
    loader->SetLoadMode(loadMode_->checkedId());
    RefreshColumns();
}

void TPricelistDataDlg::showEvent(QShowEvent* event)
{
    TDetaillistDataDlg::showEvent(event);
    // Applying the checked mode on show makes the columns offered and required match it when the
    // dialog appears.
    rgLoadModeClick();
    // The templates and the mode are the full operator's to choose.
    TemplateLabel()->setEnabled(AllMode());
    TemplateCombo()->setEnabled(AllMode());
    loadModeBox_->setEnabled(AllMode());
}

}  // namespace velmar
