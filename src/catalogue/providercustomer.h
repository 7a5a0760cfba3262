#pragma once

#include <QString>

namespace velmar {

class TDbConnection;

// The shop's customer record that mirrors a provider (type 3), so that the shop's orders
// and goods receipts can name the provider.
//
// Writes the customer of the provider as stored (in the caller's transaction): a new one
// when the provider has none or its customer is gone from the shop, with the shop's default
// stock manager and the default client category (NULL when there is none), else the
// existing one updated. A new customer id is written back into prv_cst_id. Returns the
// customer id; throws TError with the text for the operator.
qint64 SyncProviderCustomer(TDbConnection& connection, const QString& shopBase, const QString& providerId);

// The question before a provider is deleted.
QString ProviderDeleteQuestion(const QString& shortName);

// Deletes a provider and its customer record in one transaction. A shop document that names
// the customer refuses the deletion: false, with the refusal in *refusal. A provider without
// a customer, or a session without a shop database, loses only its own row.
bool DeleteProvider(TDbConnection& connection, const QString& shopBase, const QString& providerId,
                    const QString& customerId, const QString& shortName, QString* refusal);

}  // namespace velmar
