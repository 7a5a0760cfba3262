/*
 * Decides whether the command line gave enough for an unattended run. It needs at least one list
 * id that is not 0 and a named connection profile.
 */
#include "base/runcontext.h"

#include <algorithm>

namespace velmar {

bool TRunContext::IsValid() const
{
    // A price-list id of 0 does not count, so a list holding only zeros adds nothing.
    const bool anyPriceList =
        std::any_of(priceListIds.begin(), priceListIds.end(), [](int id) { return id != 0; });
    const bool anyList = anyPriceList || updateListId != 0 || nomenclatureListId != 0 ||
                         crossListId != 0 || articleListId != 0 || replaceListId != 0;
    return anyList && HasConnection();
}

}  // namespace velmar
