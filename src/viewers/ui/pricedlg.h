#pragma once

#include "dictionaries/ui/basespravdlg.h"
#include "viewers/pricequeries.h"

#include <array>
#include <memory>

class QLabel;
class QLineEdit;

namespace velmar {

// The header lines of the price viewer: the list's name, its refresh date, the provider.
struct TPriceHeader {
    QString name;
    QString refreshDate;  // "Дата обновления: ..."
    QString provider;     // "Поставщик: ..." or " "
};

// "Цены": the rows a load put into price_raw for one price list, 100 at a time, with a
// filter line; "Очистить" deletes the list's rows. It reads on the connection it is given:
// opened after a load, that is the session's, which sees the rows not committed yet.
class TPriceDlg : public TBaseSpravDlg {
    Q_OBJECT
public:
    TPriceDlg(TDbConnection& connection, QWidget* parent = nullptr);
    ~TPriceDlg() override;

    // Runs the viewer modally for the price list; the caption follows StartTimeStamp.
    int Show(qint64 providerId, int priceListId, const TPriceHeader& header);

    // The commands, as their buttons run them.
    void cmShowAllExecute();
    void cmFirstExecute();
    void cmPriorExecute();
    void cmNextExecute();
    void cmLastExecute();
    void cmFindExecute();
    void cmClearFilterExecute();
    void cmClearPricesExecute();

    const TPricePaging& Paging() const { return paging_; }
    TDataSet& Prices() { return *prices_; }
    QString StatusText(int panel) const;

protected:
    bool OpenTables(bool refresh) override;
    void UpdateActions() override;

private:
    void Reopen();
    void ShowPage();
    void ShowPosition();
    TPriceFilter Filter() const;

    std::unique_ptr<TDataSet> prices_;
    TPricePaging paging_;
    int priceListId_ = 0;
    qint64 providerId_ = 0;
    std::array<QLabel*, 3> header_{};
    std::array<QLabel*, 3> panels_{};
    std::array<QLineEdit*, 10> filters_{};
    QPushButton* findBtn_ = nullptr;
    QAction* cmShowAll_;
    QAction* cmClearPrices_;
    QAction* cmFirst_;
    QAction* cmPrior_;
    QAction* cmNext_;
    QAction* cmLast_;
};

}  // namespace velmar
