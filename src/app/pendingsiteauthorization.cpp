/*
 * Site authorization is not offered here: every call throws TError.
 */
#include "app/siteauthorization.h"

#include "app/error.h"

namespace velmar {

TSiteAnswer AuthorizeAtSite(const QString&, const QString&, const QString&)
{
    throw TError(QStringLiteral("not available"));
}

}  // namespace velmar
