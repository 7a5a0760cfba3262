#pragma once

#include <QString>

#include <optional>

namespace velmar {

class TDbConnection;

// How many times the provider has the price list attached already.
int AttachmentCount(TDbConnection& connection, qint64 providerId, qint64 pricelistId);

// Attaches the price list to the provider (with the shop stock of a restricted operator) and
// gives the attachment a 0 % rate for every (producer, discount group) pair of the list's
// last load: all in one transaction, so a failure leaves no attachment without its rates.
// Returns the new providers_prices_id; throws TDbError.
qint64 AttachPriceList(TDbConnection& connection, qint64 providerId, qint64 pricelistId,
                       std::optional<int> stockId);

// Removes an attachment with its rates, in one transaction.
void RemoveAttachment(TDbConnection& connection, const QString& providersPricesId);

}  // namespace velmar
