#pragma once

#include "db/dbconnection.h"
#include "testdatabase.h"

#include <QElapsedTimer>
#include <QString>
#include <QThread>

namespace velmar::bench {

// Lets the server write out what the previous run left (dirty pages, purge of dropped
// tables) so that every timed run starts from a quiet server.
inline void WaitForQuietServer()
{
    TDbConnection server;
    server.Open(velmar::test::TestDatabase::serverAccount().connectionString());
    const auto value = [&](const QString& sql) { return server.QueryValue(sql).value_or(QString()).toLongLong(); };
    const qint64 pct = value(QStringLiteral("SELECT @@GLOBAL.innodb_max_dirty_pages_pct"));
    server.Execute(QStringLiteral("SET GLOBAL innodb_max_dirty_pages_pct = 0"));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120000 &&
           (value(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                 "WHERE VARIABLE_NAME = 'INNODB_BUFFER_POOL_PAGES_DIRTY'")) > 100 ||
            value(QStringLiteral("SELECT COUNT FROM information_schema.INNODB_METRICS "
                                 "WHERE NAME = 'trx_rseg_history_len'")) > 1000))
        QThread::msleep(200);
    server.Execute(QStringLiteral("SET GLOBAL innodb_max_dirty_pages_pct = ") + QString::number(pct));
}

}  // namespace velmar::bench
