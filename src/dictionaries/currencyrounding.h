#pragma once

#include <QString>
#include <QStringList>

namespace velmar {

// A currency's rounding step (round_price, in tenths of the unit) as the operator chooses
// it: a fixed list whose last entry, "произвольно", takes any step typed by hand.
namespace rounding {
inline constexpr int CustomIndex = 9;

// The list's texts, in order.
const QStringList& Texts();
// The index of a step; a step not in the list is custom.
int IndexOf(int roundPrice);
// The step of a fixed index (0 to 8); -1 for the custom index or outside the list.
int PriceOf(int index);
// The sample a currency of that step shows in the list ("10,89" ... "100,00", "-?-").
QString Sample(int roundPrice);
}  // namespace rounding

// The sign shown for a currency's html_sign: the entities the shop uses are turned into
// their characters, anything else is shown as typed.
QString CurrencySign(const QString& htmlSign);
// "$ 10,89" or "10,89 €": the sign on the currency's side (position <= 0 left).
QString CurrencyPreview(int position, const QString& htmlSign, int roundPrice);

}  // namespace velmar
