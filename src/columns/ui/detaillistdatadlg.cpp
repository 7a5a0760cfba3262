/*
 * Adds to the list mapping dialog a drop-down for the unit of the file's weights, which is shown
 * and used only when the dialog is built with weightUnits. Prepare reads the list record's
 * weight_units field into it before the base class fills the rest, and Apply writes it back after
 * the base class has stored its own fields.
 */
#include "columns/ui/detaillistdatadlg.h"

#include "columns/listrecord.h"
#include "loading/listdata.h"

#include <QComboBox>
#include <QLabel>

namespace velmar {

namespace {

const QString UnitsField = QStringLiteral("weight_units");

}  // namespace

TDetaillistDataDlg::TDetaillistDataDlg(TDbConnection& connection, bool weightUnits, QWidget* parent)
    : TListDataDlg(connection, parent), weightUnits_(weightUnits)
{
    setWindowTitle(QStringLiteral("Редакция данных о файле номенклатуры деталей"));
    unitsLabel_ = new QLabel(QStringLiteral("Единицы веса:"), this);
    units_ = new QComboBox(this);
    units_->setObjectName(QStringLiteral("cbWeightUnits"));
    // The stored value divides the file's weights: grams become kilograms.
    units_->addItem(QStringLiteral("Кг."), 1);
    units_->addItem(QStringLiteral("г."), 1000);
    AddFieldRow(unitsLabel_, units_);
    unitsLabel_->setVisible(weightUnits_);
    units_->setVisible(weightUnits_);
}

void TDetaillistDataDlg::Prepare()
{
    if (weightUnits_) {
        const int stored = int(Loader()->ListRecord->Int(UnitsField));
        // findData gives -1 for a stored value that matches no item (for example 0 on a new list),
        // so std::max turns that into the first item, kilograms.
        units_->setCurrentIndex(std::max(0, units_->findData(stored)));
    }
    TListDataDlg::Prepare();
}

void TDetaillistDataDlg::Apply()
{
    TListDataDlg::Apply();
    if (weightUnits_)
        Loader()->ListRecord->Set(UnitsField, qint64(units_->currentData().toInt()));
}

}  // namespace velmar
