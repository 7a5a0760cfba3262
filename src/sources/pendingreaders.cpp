// Stand-ins for the dBASE and Access readers until they join the build.
#include "sources/sourcereaderopen.h"

namespace velmar {

std::unique_ptr<TSourceReader> OpenDbfSource(const QString&)
{
    throw TSourceError(QStringLiteral("not available"));
}

std::unique_ptr<TSourceReader> OpenAccessSource(const QString&)
{
    throw TSourceError(QStringLiteral("not available"));
}

bool RepairAccessColumnNames(const QString&)
{
    throw TSourceError(QStringLiteral("not available"));
}

}  // namespace velmar
