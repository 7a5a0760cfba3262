#include "db/serverlock.h"

#include "base/applog.h"
#include "db/dbconnection.h"

namespace velmar {

namespace {

// Lock names are server-wide and at most 64 characters long; a database name may take
// 64 on its own, its MD5 never more than 32.
QString LockName(const TServerLockKind& kind)
{
    return QStringLiteral("CONCAT('") + kind.prefix + QStringLiteral("', MD5(DATABASE()))");
}

}  // namespace

QString TServerLock::LockSql(const TServerLockKind& kind)
{
    return QStringLiteral("SELECT GET_LOCK(") + LockName(kind) + QStringLiteral(", 0)");
}

TServerLock::TServerLock(TDbConnection& connection, TServerLockKind kind)
    : connection_(connection), kind_(std::move(kind))
{
    WriteAppLog(kind_.heading, LockSql(kind_));
    // 1: taken; 0: held by another connection; NULL: no database chosen or a server error.
    const std::optional<QString> taken = connection_.QueryValue(LockSql(kind_));
    if (!taken)
        throw TDbError(kind_.refused);
    if (*taken != QLatin1String("1"))
        throw TError(kind_.busy);
}

TServerLock::~TServerLock()
{
    const QString sql = QStringLiteral("SELECT RELEASE_LOCK(") + LockName(kind_) + QStringLiteral(")");
    WriteAppLog(kind_.heading, sql);
    try {
        connection_.QueryValue(sql);
    } catch (const std::exception& e) {
        WriteAppLog(kind_.heading, QString::fromUtf8(e.what()));
    }
}

}  // namespace velmar
