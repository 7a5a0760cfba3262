#pragma once

#include "dictionaries/ui/basespravdlg.h"
#include "dictionaries/ui/newform.h"

class QComboBox;

namespace velmar {

// "Валюты": the currencies, with each one's rounding and how a price in it looks.
class TCurrencyDlg : public TBaseSpravDlg {
    Q_OBJECT
public:
    explicit TCurrencyDlg(TDbConnection& connection, QWidget* parent = nullptr);
    TDataSet& Currencies() const { return *set_; }

protected:
    void InitNewRecord(TDataSet& set) override;
    std::unique_ptr<TNewForm> CreateRecordDialog(QTableView* grid) override;
    QString GetKeyField(QTableView* grid) override;
    QString GetDisplayField(QTableView* grid) override;

private:
    TDataSet* set_;
};

// "Редакция валюты": name, side of the sign, the sign and the rounding step; a step not in
// the list is typed into the extra field of "произвольно".
class TNewCurrencyDlg : public TNewForm {
    Q_OBJECT
public:
    explicit TNewCurrencyDlg(QWidget* parent = nullptr);
    void Load(const TDataSet& set) override;
    void Store(TDataSet& set) override;

protected:
    void CheckInput() override;

private:
    void UpdateState();
    QLineEdit* name_;
    QComboBox* position_;
    QComboBox* sign_;
    QComboBox* rounding_;
    QLineEdit* roundPrice_;
};

}  // namespace velmar
