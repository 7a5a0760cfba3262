#pragma once

#include "columns/ui/detaillistdatadlg.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QSpinBox;
class QWidget;

namespace velmar {

// The mapping of a price list or a price update, with its load mode and "Включен".
class TPricelistDataDlg : public TDetaillistDataDlg {
    Q_OBJECT
public:
    explicit TPricelistDataDlg(TDbConnection& connection, QWidget* parent = nullptr);

    void Prepare() override;
    void Apply() override;
    // The mode chosen: the loader offers the mode's columns, and so does the dialog.
    void rgLoadModeClick();

    QButtonGroup* LoadMode() const { return loadMode_; }
    QGroupBox* LoadModeBox() const { return loadModeBox_; }
    QCheckBox* Enabled() const { return enabled_; }
    // The list's own limits of the load guard: "общий" (the settings') or a number.
    QSpinBox* GuardRemoved() const { return guard_[0]; }
    QSpinBox* GuardChanged() const { return guard_[1]; }
    QSpinBox* GuardRatio() const { return guard_[2]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* enabled_;
    QGroupBox* loadModeBox_;
    QButtonGroup* loadMode_;
    QWidget* guardRow_;
    QSpinBox* guard_[3];
};

}  // namespace velmar
