/*
 * Returns the version that the build defines and this file's compile date.
 */
#include "app/version.h"

namespace velmar {

QString AppVersion()
{
    return QStringLiteral(VELMAR_VERSION);
}

QString BuildDate()
{
    return QStringLiteral(__DATE__);
}

}  // namespace velmar
