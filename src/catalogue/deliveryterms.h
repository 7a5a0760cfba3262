#pragma once

#include <QString>
#include <QVariant>

namespace velmar {

class TDbConnection;

// The terms columns that the deliveries page clears with its buttons.
bool IsClearableTerm(const QString& column);

// Clears one term of the attachment (providers_prices_id); false when there is no
// attachment to clear it on. Throws TDbError.
bool ClearDeliveryTerm(TDbConnection& connection, const QString& providersPricesId, const QString& column);

// The value stored for "Коррекция базовых цен (%)": 0 when blank, the number typed with a
// comma or a point otherwise. Throws TError with a message for the operator for any other text.
QVariant CorrectPriceValue(const QString& text);
// The value stored for a whole number of days: NULL when blank. Throws TError like the above.
QVariant DaysValue(const QString& caption, const QString& text);

}  // namespace velmar
