#include "loading/servop.h"

#include "base/appglobals.h"
#include "base/applog.h"
#include "db/dbconnection.h"

#include <future>

namespace velmar {

namespace {

QString FixedCaption(quint8 kind, const QString& given)
{
    switch (kind) {
    case TServOp::ResetNewProducers:
        return QStringLiteral("Сброс признака новых производителей...");
    case TServOp::MergeProducers:
        return QStringLiteral("Обработка слияния производителей...");
    case TServOp::DeleteEmptyCodes:
    case TServOp::DeleteNullCodes:
    case TServOp::DeleteZeroProducers:
    case TServOp::DeleteNullProducers:
        return QStringLiteral("Проверка номенклатуры деталей...");
    default:
        return given;
    }
}

}  // namespace

TServOp::TServOp(quint8 kind, const QString& caption, const QString& sql)
    : Caption(FixedCaption(kind, caption)), Sql(sql), Kind(kind)
{
}

void TServOp::Log(const QString& text) const
{
    WriteAppLog(QStringLiteral("TServOp ") + Caption, text);
}

qint64 TServOp::LogAndExecute(TDbConnection& connection, const QString& sql) const
{
    Log(sql);
    return connection.Execute(sql);
}

void TServOp::Execute(TDbConnection& connection, std::chrono::milliseconds waitStep,
                      const std::function<void()>& whileWaiting) const
{
    switch (Kind) {
    case Statement:
        ExecuteStatement(connection, waitStep, whileWaiting);
        break;
    case ResetNewProducers:
        connection.Execute(QStringLiteral("UPDATE producers SET isnew = 0"));
        break;
    case DeleteEmptyCodes:
        connection.Execute(QStringLiteral("DELETE FROM detail where code = ''"));
        break;
    case DeleteNullCodes:
        connection.Execute(QStringLiteral("DELETE FROM detail where code IS NULL "));
        break;
    case DeleteZeroProducers:
        connection.Execute(QStringLiteral("DELETE FROM detail where prd_id = 0"));
        break;
    case DeleteNullProducers:
        connection.Execute(QStringLiteral("DELETE FROM detail where prd_id IS NULL "));
        break;
    case RefreshDiscountRates:
        RefreshRates(connection);
        break;
    case BatchedStatement:
        ExecuteInBatches(connection);
        break;
    default:
        // Kind 2 is the load's own interactive step; other kinds do nothing.
        break;
    }
}

void TServOp::ExecuteStatement(TDbConnection& connection, std::chrono::milliseconds waitStep,
                               const std::function<void()>& whileWaiting) const
{
    Log(Sql);
    if (Sql.isEmpty())
        return;
    // A merge statement can run for minutes; the log shows that the load is still alive.
    // The connection is this thread's alone while it waits, so the statement may run on
    // another thread, which hands it back when the statement ends.
    std::future<qint64> running = std::async(std::launch::async, [&connection, this] {
        TDbConnection::TWorkerUse use(connection);
        return connection.Execute(Sql);
    });
    while (running.wait_for(waitStep) != std::future_status::ready) {
        Log(QStringLiteral("Waiting for SQL..."));
        if (whileWaiting)
            whileWaiting();
    }
    running.get();
}

void TServOp::RefreshRates(TDbConnection& connection) const
{
    const QString& list = Sql;
    const QString select =
        QStringLiteral("SELECT DISTINCT providers_prices_id FROM providers_prices WHERE pricelist_id = ") + list;
    Log(select);
    QStringList attachments;
    for (TDbQuery rows = connection.Query(select); rows.Next();)
        attachments << rows.Text(0);

    for (const QString& attachment : std::as_const(attachments)) {
        LogAndExecute(connection, QStringLiteral("DROP TEMPORARY TABLE IF EXISTS tmpgrp_rate;"));
        LogAndExecute(connection,
                      QStringLiteral("CREATE TEMPORARY TABLE tmpgrp_rate SELECT prodgrp, prd_id FROM "
                                     "provprodgrp_rate WHERE providers_prices_id = ") +
                          attachment);
        LogAndExecute(
            connection,
            QStringLiteral("REPLACE INTO provprodgrp_rate ( `percent`, `providers_prices_id`, `prodgrp`, "
                           "`prd_id` ) SELECT DISTINCT 0, ") +
                attachment +
                QStringLiteral(", tt.prodgrp, pn.prd_id FROM `tmptbl_prdgrp` tt inner join producer_names pn "
                               "on pn.name = tt.brand WHERE tt.pricelist_id = ") +
                list +
                QStringLiteral(" AND (tt.prodgrp, pn.prd_id) NOT IN ( SELECT prodgrp, prd_id FROM "
                               "tmpgrp_rate ); "));
    }
}

void TServOp::ExecuteInBatches(TDbConnection& connection) const
{
    const int limit = App().DeletePriceRawLimit;
    // Inside the load's transaction every deleted row stays locked until the commit, so
    // batches free nothing, and each batch steps again over the rows the earlier ones left
    // marked deleted: one statement removes the same rows.
    if (limit <= 0 || connection.InTransaction()) {
        LogAndExecute(connection, Sql);
        return;
    }
    // Short statements keep the locks of a large delete short.
    const QString batch = Sql + QStringLiteral(" LIMIT ") + QString::number(limit);
    while (LogAndExecute(connection, batch) > 0) {
    }
}

}  // namespace velmar
