/*
 * Makes the clear-stock constant offer one fixed choice, id "1" shown as "с очисткой" and
 * preselected, without reading the connection or the record.
 */
#include "columns/selcolclrest.h"

namespace velmar {

namespace {

QString ClearStockText()
{
    return QStringLiteral("с очисткой");
}

}  // namespace

TConstantChoices TSelColClrest::FillConstantChoices(TDbConnection&) const
{
    TConstantChoices choices;
    choices.Items.append({ClearStockText(), QStringLiteral("1")});
    choices.Selected = 0;
    return choices;
}

QString TSelColClrest::GetConstantName(const TListRecord&) const
{
    return ClearStockText();
}

}  // namespace velmar
