#include "base/version.h"

namespace velmar {

QString AppVersion()
{
    return QStringLiteral(VELMAR_VERSION);
}

QString BuildDate()
{
    return QStringLiteral(__DATE__);
}

QString VersionLine()
{
    return QStringLiteral(" Версия Velmar ") + AppVersion() + QStringLiteral(" от ") + BuildDate() +
           QLatin1Char('.');
}

}  // namespace velmar
