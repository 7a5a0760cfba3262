#include "catalogue/replacerecalclock.h"

#include "app/applog.h"
#include "app/dbconnection.h"

namespace velmar {

namespace {

const QString kHeading = QStringLiteral("Блокировка пересчета замен");

// Lock names are server-wide and at most 64 characters long; a database name may take
// 64 on its own, its MD5 never more than 32.
QString LockName()
{
    return QStringLiteral("CONCAT('velmar_replace_recalc_', MD5(DATABASE()))");
}

}  // namespace

QString TReplaceRecalcLock::LockSql()
{
    return QStringLiteral("SELECT GET_LOCK(") + LockName() + QStringLiteral(", 0)");
}

QString TReplaceRecalcLock::BusyText()
{
    return QStringLiteral("Пересчет замен в этой базе данных уже выполняет другая копия программы.\n"
                          "Повторите пересчет, когда она его закончит.");
}

TReplaceRecalcLock::TReplaceRecalcLock(TDbConnection& connection) : connection_(connection)
{
    WriteAppLog(kHeading, LockSql());
    // 1: taken; 0: held by another connection; NULL: no database chosen or a server error.
    const std::optional<QString> taken = connection_.QueryValue(LockSql());
    if (!taken)
        throw TDbError(QStringLiteral("Сервер не выдал блокировку пересчета замен"));
    if (*taken != QLatin1String("1"))
        throw TError(BusyText());
}

TReplaceRecalcLock::~TReplaceRecalcLock()
{
    const QString sql = QStringLiteral("SELECT RELEASE_LOCK(") + LockName() + QStringLiteral(")");
    WriteAppLog(kHeading, sql);
    try {
        connection_.QueryValue(sql);
    } catch (const std::exception& e) {
        WriteAppLog(kHeading, QString::fromUtf8(e.what()));
    }
}

}  // namespace velmar
