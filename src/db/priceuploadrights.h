#pragma once

#include <QString>

namespace velmar {

class TDbConnection;

// What an operator in the mode "price_upload" may work on: the provider and the shop stock
// of his shop customer. Either may be missing.
class TPriceUploadRights {
public:
    // Looks up the provider and the stock of the shop customer customerId.
    TPriceUploadRights(const QString& customerId, const QString& shopDatabase,
                       TDbConnection& connection);

    bool HasProvider = false;
    int ProviderId = -1;
    bool HasStock = false;
    int StockId = -1;

    bool IsComplete() const { return HasProvider && HasStock; }
};

}  // namespace velmar
