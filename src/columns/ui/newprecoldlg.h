#pragma once

#include "columns/ui/listdatadlg.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace velmar {

class TDbConnection;
class TListData;
class TSelCol;

// One constant of a list: the column that takes it, its value, and for producer columns
// the look-up of the producer by part code instead of a value. Nothing reaches the column
// before "OK".
class TNewPreColDlg : public QDialog {
    Q_OBJECT
public:
    explicit TNewPreColDlg(TDbConnection& connection, QWidget* parent = nullptr);

    void SetAllMode(bool all) { allMode_ = all; }
    void SetProducerPicker(TProducerPicker picker) { pickProducer_ = std::move(picker); }

    // The columns that may take a constant, col (or the only one when adding) selected.
    void Fill(TListData& loader, TSelCol* col);
    // The chosen value into the column: the constant is used from now on.
    void Store();

    QComboBox* ColumnCombo() const { return columns_; }
    QComboBox* ValueCombo() const { return values_; }
    QComboBox* ModeCombo() const { return modes_; }
    QPushButton* PickBtn() const { return pickBtn_; }
    QPushButton* OkBtn() const { return okBtn_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TSelCol* CurrentColumn() const;
    void ColumnChanged();
    void ModeChanged();
    void FillValues(const QString& selectId);
    void Pick();
    void UpdateOk();

    TDbConnection& connection_;
    bool allMode_ = false;
    TProducerPicker pickProducer_;
    QComboBox* columns_;
    QComboBox* values_;
    QLabel* modeLabel_;
    QComboBox* modes_;
    QPushButton* pickBtn_;
    QPushButton* okBtn_;
};

// Runs the constant dialog for col (nullptr: a new constant); on OK the column takes the
// chosen constant.
int EditConstant(TNewPreColDlg& dialog, TListData& loader, TSelCol* col);

}  // namespace velmar
