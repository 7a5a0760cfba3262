#pragma once

#include "columns/ui/listdatadlg.h"

class QComboBox;
class QLabel;

namespace velmar {

// The mapping of a nomenclature list, with the unit of the file's weights when asked for.
class TDetaillistDataDlg : public TListDataDlg {
    Q_OBJECT
public:
    // weightUnits: show "Единицы веса:" (bound to the list's `weight_units`).
    TDetaillistDataDlg(TDbConnection& connection, bool weightUnits, QWidget* parent = nullptr);

    void Prepare() override;
    void Apply() override;

    QComboBox* WeightUnits() const { return units_; }

private:
    bool weightUnits_;
    QLabel* unitsLabel_;
    QComboBox* units_;
};

}  // namespace velmar
