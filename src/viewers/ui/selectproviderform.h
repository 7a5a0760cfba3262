#pragma once

#include "viewers/priceexport.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace velmar {

class TDataSet;
class TDbConnection;

// "Выбор параметров для экспорта прайса": the providers (several with Ctrl), a currency, a
// client category and a shop stock. "OK" is offered only when all three are chosen.
class TfrmSelectProvider : public QDialog {
    Q_OBJECT
public:
    TfrmSelectProvider(TDbConnection& connection, QString shopBase, QWidget* parent = nullptr);
    ~TfrmSelectProvider() override;

    // Reads the lists and shows the picker; the choice when confirmed. Failures to read
    // are shown and give nullopt.
    std::optional<TExportChoice> Pick();

    // The choice as it stands: the selected providers in the list's order (the current
    // one when none is selected).
    TExportChoice Choice() const;

    QTableView* ProviderGrid() const { return providers_; }
    QTableView* CategoryGrid() const { return categories_; }
    QTableView* StockGrid() const { return stocks_; }
    QComboBox* CurrencyBox() const { return currency_; }
    QPushButton* OkButton() const { return okBtn_; }
    QLabel* Hint() const { return hint_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Open();
    void UpdateOk();

    TDbConnection& connection_;
    QString shopBase_;
    std::unique_ptr<TDataSet> providerSet_;
    std::unique_ptr<TDataSet> categorySet_;
    std::unique_ptr<TDataSet> stockSet_;
    QTableView* providers_;
    QTableView* categories_;
    QTableView* stocks_;
    QComboBox* currency_;
    QLabel* hint_;
    QPushButton* okBtn_;
    QTimer blink_;
    bool hintLit_ = true;
};

}  // namespace velmar
