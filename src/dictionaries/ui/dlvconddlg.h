#pragma once

#include "dictionaries/ui/basespravdlg.h"
#include "dictionaries/ui/newform.h"

class QPlainTextEdit;

namespace velmar {

// "Условия поставки": the delivery conditions, the current one's wording below the list.
class TDlvCondDlg : public TBaseSpravDlg {
    Q_OBJECT
public:
    explicit TDlvCondDlg(TDbConnection& connection, QWidget* parent = nullptr);
    void cmDelExecute() override;
    QPlainTextEdit* TextBox() const { return text_; }

protected:
    std::unique_ptr<TNewForm> CreateRecordDialog(QTableView* grid) override;
    QString GetKeyField(QTableView* grid) override;
    QString GetDisplayField(QTableView* grid) override;

private:
    TDataSet* set_;
    QPlainTextEdit* text_;
};

// "Условие поставки": name, wording and the price per weight (empty: 0).
class TNewDlvCondDlg : public TNewForm {
    Q_OBJECT
public:
    explicit TNewDlvCondDlg(QWidget* parent = nullptr);
};

// A weight price as the list shows it: up to four decimals, no trailing zeros.
QString WeightPriceText(const QVariant& value);

}  // namespace velmar
