/*
 * Backs the deliveries page. It clears one terms column of a provider attachment and turns the
 * operator's typed correction and day counts into values to store. Parsing and the operator's
 * error messages come from ParseNumberField.
 */
#include "catalogue/deliveryterms.h"

#include "db/dbconnection.h"
#include "db/dictionarynumber.h"
#include "db/sqltext.h"

#include <QStringList>

namespace velmar {

bool IsClearableTerm(const QString& column)
{
    static const QStringList columns{QStringLiteral("gg_id"), QStringLiteral("markup_id"), QStringLiteral("stc_id"),
                                     QStringLiteral("categ_client_id"), QStringLiteral("dlv_id")};
    return columns.contains(column);
}

bool ClearDeliveryTerm(TDbConnection& connection, const QString& providersPricesId, const QString& column)
{
    // A blank or non-numeric id reads as 0 and is refused, as is a negative one. The column must
    // be one of the listed names, because it is written into the statement as it stands.
    const qint64 id = providersPricesId.trimmed().toLongLong();
    if (id <= 0 || !IsClearableTerm(column))
        return false;
    connection.Execute(QStringLiteral("update providers_prices  set ") + column +
                       QStringLiteral(" = null  where providers_prices_id = ") + QString::number(id));
    return true;
}

QVariant CorrectPriceValue(const QString& text)
{
    return ParseNumberField(text, numberfield::Decimal(QStringLiteral("Коррекция базовых цен (%)"), 15, 4, false));
}

QVariant DaysValue(const QString& caption, const QString& text)
{
    TNumberField field = numberfield::Int(caption);
    // Without emptyIsNull a blank days field would not be stored as NULL.
    field.emptyIsNull = true;
    return ParseNumberField(text, field);
}

}  // namespace velmar
