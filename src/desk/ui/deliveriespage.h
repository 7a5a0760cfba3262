#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTabWidget;
class QToolButton;

namespace velmar {

class TDataSet;
class TMainData;
class TMainForm;

// The page " Поставки ": the providers under the group filter, the price lists attached to
// the current provider, and the terms and discount rates of the current attachment. Terms are
// edited in place and posted with "Сохранить" or on leaving the attachment.
class TDeliveriesPage : public QWidget {
    Q_OBJECT
public:
    // Fills the window's page and registers its three grids with the window.
    explicit TDeliveriesPage(TMainForm& form);

    QComboBox* GroupFilter() const { return groupFilter_; }
    QTableView* ProviderGrid() const { return providerGrid_; }
    QTableView* LoadedPriceGrid() const { return loadedPriceGrid_; }
    QTableView* RatesGrid() const { return ratesGrid_; }
    QWidget* TermsPanel() const { return termsPanel_; }
    // The rates chosen in the rates grid, in the order they were chosen.
    QStringList SelectedRates() const;

    // The group filter's items again ("Показать все", "<без группы>", then the groups).
    void FillGroupFilter();
    // Clears one of the terms of the current attachment and stays on its row.
    void ClearTerm(const QString& column);
    // Chooses the delivery condition of the current attachment in its dictionary.
    void ChooseDeliveryCondition();
    // "Сохранить".
    void SaveTerms();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    QWidget* BuildTerms();
    void ApplyMode();
    void FilterChanged();
    void LoadTerms();
    void UpdateTermsPanel();
    QComboBox* LookupBox(const QString& name, const QString& field, TDataSet& source, const QString& keyField,
                         const QString& textField);
    QToolButton* ClearButton(const QString& column, QWidget* box);
    void FillLookup(QComboBox* box);

    TMainForm& form_;
    TMainData& data_;
    QComboBox* groupFilter_ = nullptr;
    QTableView* providerGrid_ = nullptr;
    QTableView* loadedPriceGrid_ = nullptr;
    QTableView* ratesGrid_ = nullptr;
    QTabWidget* termTabs_ = nullptr;
    QWidget* termsPanel_ = nullptr;
    QToolButton* chooseCondition_ = nullptr;
    QComboBox* stockBox_ = nullptr;
    QComboBox* conditionBox_ = nullptr;
    QPlainTextEdit* conditionText_ = nullptr;
    QPushButton* saveBtn_ = nullptr;

    // A look-up box of the terms: the source's rows, the first item empty.
    struct TLookupBox {
        QComboBox* box;
        QString field;
        TDataSet* source;
        QString keyField;
        QString textField;
    };
    std::vector<TLookupBox> lookups_;
    struct TTextEdit {
        QLineEdit* edit;
        QString field;
        std::function<QString(const QVariant&)> format;
    };
    std::vector<TTextEdit> edits_;
    std::vector<std::pair<QComboBox*, QString>> ratings_;
    bool loading_ = false;
};

}  // namespace velmar
