#include "loaders/ui/pricelistdatadlg.h"

#include "columns/listrecord.h"
#include "loaders/pricelistdata.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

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
        loadMode_->addButton(button, mode);
        modes->addWidget(button);
    }
    connect(loadMode_, &QButtonGroup::idClicked, this, [this] { rgLoadModeClick(); });
    AddFieldRow(enabled_, loadModeBox_);
}

void TPricelistDataDlg::Prepare()
{
    auto* loader = dynamic_cast<TPricelistData*>(Loader());
    if (loader && loader->LoadMode >= 0 && loader->LoadMode < 2)
        loadMode_->button(loader->LoadMode)->setChecked(true);
    enabled_->setChecked(Loader()->ListRecord->Text(EnabledField).trimmed() != QLatin1String("0"));
    TDetaillistDataDlg::Prepare();
}

void TPricelistDataDlg::Apply()
{
    TDetaillistDataDlg::Apply();
    if (auto* loader = dynamic_cast<TPricelistData*>(Loader()); loader && loadMode_->checkedId() >= 0)
        loader->LoadMode = loadMode_->checkedId();
    Loader()->ListRecord->Set(EnabledField, enabled_->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void TPricelistDataDlg::rgLoadModeClick()
{
    auto* loader = dynamic_cast<TPricelistData*>(Loader());
    if (!loader || loadMode_->checkedId() < 0)
        return;
    loader->SetLoadMode(loadMode_->checkedId());
    RefreshColumns();
}

void TPricelistDataDlg::showEvent(QShowEvent* event)
{
    TDetaillistDataDlg::showEvent(event);
    rgLoadModeClick();
    // The templates and the mode are the full operator's to choose.
    TemplateLabel()->setEnabled(AllMode());
    TemplateCombo()->setEnabled(AllMode());
    loadModeBox_->setEnabled(AllMode());
}

}  // namespace velmar
