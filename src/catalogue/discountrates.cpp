/*
 * Writes and deletes rows of provprodgrp_rate from what the operator typed on the discount-group
 * page. Typed rates pass through NumberOrNull, so free text becomes a number or NULL.
 */
#include "catalogue/discountrates.h"

#include "catalogue/numberornull.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"

namespace velmar {

void UpdateDiscountRate(TDbConnection& connection, const QString& ppgrId, const QString& providerRate,
                        const QString& clientRate)
{
    connection.Execute(QStringLiteral("UPDATE provprodgrp_rate SET percent = ") + NumberOrNull(providerRate) +
                       QStringLiteral(" , client_percent =  ") + NumberOrNull(clientRate) +
                       QStringLiteral(" WHERE ppgr_id = ") + SqlQuote(ppgrId));
}

QString DiscountRatesDeleteSql(const QStringList& ppgrIds)
{
    QStringList ids;
    // Each id is trimmed and read as a whole number, so text that is not one becomes 0: " 12" and
    // "x" give "12,0".
    for (const QString& id : ppgrIds)
        ids << QString::number(id.trimmed().toLongLong());
    return QStringLiteral("DELETE FROM provprodgrp_rate WHERE ppgr_id IN (") + ids.join(QLatin1Char(',')) +
           QLatin1Char(')');
}

void DeleteDiscountRates(TDbConnection& connection, const QStringList& ppgrIds)
{
    // An empty selection runs nothing, since "IN ()" is not a valid list.
    if (!ppgrIds.isEmpty())
        connection.Execute(DiscountRatesDeleteSql(ppgrIds));
}

}  // namespace velmar
