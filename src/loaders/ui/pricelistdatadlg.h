#pragma once

#include "columns/ui/detaillistdatadlg.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;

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

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* enabled_;
    QGroupBox* loadModeBox_;
    QButtonGroup* loadMode_;
};

}  // namespace velmar
