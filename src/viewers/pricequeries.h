#pragma once

#include <QString>

namespace velmar {

// The price viewer's page: 100 rows of one price list from the offset on.
inline constexpr int PricePageSize = 100;

// What the operator typed into the price viewer's filter line; empty texts filter nothing.
struct TPriceFilter {
    QString code;
    QString producer;
    QString comment;
    QString price;        // a number, "10,5" or "10.5"
    QString amount;
    QString discountGroup;
    QString pledge;       // a number
    QString minQuantity;  // a number
    QString managerComment;
    QString article;

    bool IsEmpty() const;
};

// The rows of a page of the price list.
QString PricePageSql(int priceListId, int offset);
// The rows of a page that pass the filter: texts match values that begin with them (the code
// cleaned as a load cleans it), the three numbers match exactly. Throws TError naming the
// text that is not a number.
QString PriceFilterSql(int priceListId, const TPriceFilter& filter, int offset);
QString PriceCountSql(int priceListId);
QString PriceClearSql(int priceListId);

// A typed number: blanks around it dropped, a decimal comma taken as a point. Throws
// TError when the text is no number.
QString FilterNumber(const QString& text);

// The paging of the price viewer. The total is known only after "Показать все"; before
// it the page commands are off.
struct TPricePaging {
    int offset = 0;
    qint64 total = 0;

    void First() { offset = 0; }
    void Prior();
    void Next();
    void Last();
    // One page for an empty list, else as many as the rows fill.
    qint64 PageCount() const;
    // "Стр. 2 из 2".
    QString PageText() const;
    // "Поз. 201" for the first row (0) of the page at offset 200; empty without a row.
    QString PositionText(int rowInPage) const;
    QString TotalText() const;
};

}  // namespace velmar
