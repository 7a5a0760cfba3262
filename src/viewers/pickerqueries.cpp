/*
 * Builds the SQL texts behind the pickers: the data files and their price lists an operator may
 * attach, and the providers, client categories, stocks and currencies an export can be limited to.
 * Only two outside values are spliced in: the operator's name through SqlQuote and the shop base
 * through SqlIdentifier. The price-list query leaves :DATAFILE_ID as a bound parameter.
 */
#include "viewers/pickerqueries.h"

#include "db/sqltext.h"

namespace velmar {

using namespace Qt::StringLiterals;

QString LoadedPriceFilesSql(bool allMode, const QString& accessUser)
{
    // Only files whose isupdate is NULL are listed. In allMode the explicit "is null" keeps files
    // with no owner, which "<> 'root'" alone would drop because a comparison with NULL is never
    // true.
    return u"select * from datafile where "_s + u" isupdate is NULL and "_s +
           (allMode ? u" (file_owner is null  or file_owner <> 'root')"_s : u" file_owner = "_s + SqlQuote(accessUser));
}

QString LoadedPriceListsSql()
{
    return u"select *, CONCAT_WS('', load_time) load_time_str  from pricelist\nwhere datafile_id = :DATAFILE_ID\n"
           u"order by name"_s;
}

QString ExportProvidersSql()
{
    return u"select * from provider\norder by short_name"_s;
}

QString ExportCategoriesSql()
{
    return u"SELECT * FROM category_client \nORDER BY name"_s;
}

QString ExportStocksSql(const QString& shopBase)
{
    // The stocks live in the shop's own database, so its name qualifies the table; the default
    // stock sorts first.
    return u"SELECT * FROM "_s + SqlIdentifier(shopBase) + u".stocks  order by stc_default DESC, stc_id"_s;
}

QString ExportCurrenciesSql()
{
    return u"SELECT id, name, native FROM currencies"_s;
}

}  // namespace velmar
