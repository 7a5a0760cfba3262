/*
 * Maps a currency's rounding step to its place in the operator's list and back, and builds a price
 * preview for that currency. Steps holds the nine fixed steps in list order, so an index into it
 * is also an index into Texts. A step that is not found maps to CustomIndex, the tenth text.
 */
#include "dictionaries/currencyrounding.h"

#include <array>

namespace velmar {

using namespace Qt::StringLiterals;

namespace rounding {

namespace {
struct TStep {
    int price;
    const char16_t* sample;
};
// There is one entry per fixed list position, and the array's size is CustomIndex, so IndexOf and
// PriceOf cannot index past it.
constexpr std::array<TStep, CustomIndex> Steps{{
    {0, u"10,89"},
    {1, u"10,90"},
    {5, u"11,00"},
    {10, u"11,00"},
    {50, u"15,00"},
    {100, u"10,00"},
    {250, u"25,00"},
    {500, u"50,00"},
    {1000, u"100,00"},
}};
}  // namespace

const QStringList& Texts()
{
    static const QStringList texts{
        u"без округления"_s,   u"до 10 коп/цент"_s,   u"до 50 коп/цент"_s,
        u"до 1 руб/$/евр"_s,   u"до 5 руб/$/евр"_s,   u"до 10 руб/$/евр"_s,
        u"до 25 руб/$/евр"_s,  u"до 50 руб/$/евр"_s,  u"до 100 руб/$/евр"_s,
        u"произвольно"_s,
    };
    return texts;
}

// This is a linear search: a step of 50 gives index 4, and a step of 7 gives CustomIndex.
int IndexOf(int roundPrice)
{
    for (std::size_t i = 0; i < Steps.size(); ++i) {
        if (Steps[i].price == roundPrice)
            return static_cast<int>(i);
    }
    return CustomIndex;
}

int PriceOf(int index)
{
    if (index < 0 || index >= CustomIndex)
        return -1;
    return Steps[static_cast<std::size_t>(index)].price;
}

QString Sample(int roundPrice)
{
    const int index = IndexOf(roundPrice);
    if (index == CustomIndex)
        return u"-?-"_s;
    return QString::fromUtf16(Steps[static_cast<std::size_t>(index)].sample);
}

}  // namespace rounding

QString CurrencySign(const QString& htmlSign)
{
    const QString sign = htmlSign.trimmed();
    if (sign == u"&euro;"_s)
        return QString(QChar(0x20AC));
    if (sign == u"&yen;"_s)
        return u"y"_s;
    return sign;
}

QString CurrencyPreview(int position, const QString& htmlSign, int roundPrice)
{
    const QString sign = CurrencySign(htmlSign);
    const QString sample = rounding::Sample(roundPrice);
    // A position of 0 or less puts the sign first: position 0, sign "$" and step 1 give "$ 10,90".
    return position <= 0 ? sign + u' ' + sample : sample + u' ' + sign;
}

}  // namespace velmar
