/*
 * Decides from a list row's mapping fields whether a load can identify parts. Pricelist,
 * detaillist, crosslist and replacelist need a code column with a producer; pricelist alone also
 * accepts a supplier article column with a fixed provider.
 */
#include "columns/mappingcomplete.h"

namespace velmar {

bool MappingComplete(const QString& listTable, const std::function<QString(const QString&)>& field)
{
    const bool price = listTable == QLatin1String("pricelist");
    if (!price && listTable != QLatin1String("detaillist") && listTable != QLatin1String("crosslist") &&
        listTable != QLatin1String("replacelist"))
        return true;
    const auto blank = [&](const char* name) { return field(QLatin1String(name)).trimmed().isEmpty(); };
    const auto number = [&](const char* name) { return field(QLatin1String(name)).trimmed().toLongLong(); };
    // With for_producer 1 only prd_id counts, so prd_id 0 fails even when col_producer is mapped.
    const bool fixedProducer = number("for_producer") == 1;
    if (!blank("col_detail_code") &&
        ((!fixedProducer && !blank("col_producer")) || (fixedProducer && number("prd_id") > 0)))
        return true;
    return price && !blank("col_artikul_provider") && number("for_provider") == 1 && number("provider_id") > 0;
}

}  // namespace velmar
