#include "base/version.h"

#include <QDate>
#include <QLocale>

namespace velmar {

QString AppVersion()
{
    return QStringLiteral(VELMAR_VERSION);
}

QString BuildDate()
{
    // The compiler writes "Dec 13 2026" (a day below 10 with two blanks); shown as Russian
    // text shows dates.
    const QDate date = QLocale::c().toDate(QStringLiteral(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral(__DATE__);
}

QString VersionLine()
{
    return QStringLiteral(" Версия Velmar ") + AppVersion() + QStringLiteral(" от ") + BuildDate() +
           QLatin1Char('.');
}

}  // namespace velmar
