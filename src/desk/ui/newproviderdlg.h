#pragma once

#include "dictionaries/ui/newform.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace velmar {

class TDataSet;
class TDbConnection;
class TMainData;

// "Новый поставщик": a provider's names, contacts, defaults, web style and delivery
// condition, edited on the providers' current row (appended or in edit). The group, the
// currency and the condition can be picked in their dictionaries ("..."); "X" clears the
// condition of the row being edited, saved with the rest on OK.
class TNewProviderDlg : public TNewForm {
    Q_OBJECT
public:
    TNewProviderDlg(TMainData& data, TDbConnection& connection, QWidget* parent = nullptr);

    void Load(const TDataSet& set) override;
    void Store(TDataSet& set) override;
    void accept() override;

    QComboBox* GroupBox() const { return group_; }
    QComboBox* CurrencyBox() const { return currency_; }
    QComboBox* StyleBox() const { return style_; }
    QComboBox* ConditionBox() const { return condition_; }
    QToolButton* ClearConditionBtn() const { return clearCondition_; }

    // The "..." buttons.
    void PickGroup();
    void PickCurrency();
    void PickCondition();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillBoxes();
    void UpdateOk();
    void DefaultCurrency();
    void ShowConditionText();
    static void Select(QComboBox* box, const QVariant& key);

    TMainData& data_;
    TDbConnection& connection_;
    QLineEdit* shortName_;
    QComboBox* group_;
    QComboBox* currency_;
    QComboBox* style_;
    QComboBox* condition_;
    QPlainTextEdit* conditionText_;
    QToolButton* clearCondition_;
};

}  // namespace velmar
