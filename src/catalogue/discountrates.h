#pragma once

#include <QString>
#include <QStringList>

namespace velmar {

class TDbConnection;

// Writes the provider's and the clients' rate of one discount-group row, as typed (a comma
// or a point before the fraction; no digits: NULL).
void UpdateDiscountRate(TDbConnection& connection, const QString& ppgrId, const QString& providerRate,
                        const QString& clientRate);

// The one statement that removes the chosen rate rows.
QString DiscountRatesDeleteSql(const QStringList& ppgrIds);
void DeleteDiscountRates(TDbConnection& connection, const QStringList& ppgrIds);

}  // namespace velmar
