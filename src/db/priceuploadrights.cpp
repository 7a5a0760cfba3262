/*
 * Fills the price-upload rights with two look-ups keyed by the customer id: the provider in the
 * loader database and the stock in the shop database named by shopDatabase.
 */
#include "db/priceuploadrights.h"

#include "db/dbconnection.h"
#include "db/sqltext.h"

namespace velmar {

TPriceUploadRights::TPriceUploadRights(const QString& customerId, const QString& shopDatabase,
                                       TDbConnection& connection)
{
    TDbQuery provider = connection.Query(
        QStringLiteral("SELECT provider_id FROM provider WHERE prv_cst_id = ") + SqlQuote(customerId));
    // Only the first row of each query is used; with no row the flag stays false and the id stays
    // -1.
    if (provider.Next()) {
        HasProvider = true;
        ProviderId = int(provider.Int(QStringLiteral("provider_id")));
    }
    TDbQuery stock = connection.Query(QStringLiteral("SELECT stc_id FROM ") + SqlIdentifier(shopDatabase) +
                                      QStringLiteral(".stocks WHERE stc_cst_id = ") +
                                      SqlQuote(customerId));
    if (stock.Next()) {
        HasStock = true;
        StockId = int(stock.Int(QStringLiteral("stc_id")));
    }
}

}  // namespace velmar
