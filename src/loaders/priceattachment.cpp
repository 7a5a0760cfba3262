/*
 * Keeps the link between a provider and a price list in providers_prices, together with its
 * discount-group rates per producer in provprodgrp_rate. Writes go through InTransaction, so each
 * attachment or removal lands as a whole or not at all. AttachPriceList reads the discount groups
 * that a price load stored in tmptbl_prdgrp for the list and stages them in a temporary table.
 * That table must be created and truncated before the transaction opens.
 */
#include "loaders/priceattachment.h"

#include "base/applog.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"

namespace velmar {

namespace {

// Runs the steps in a transaction of their own; a failure rolls every step back.
template <typename TSteps>
void InTransaction(TDbConnection& connection, TSteps steps)
{
    // An open transaction is committed rather than nested, so the caller's earlier work is kept
    // even when these steps fail.
    if (connection.InTransaction())
        connection.Commit();
    connection.BeginTransaction();
    try {
        steps();
        connection.Commit();
    } catch (...) {
        // The rollback itself may throw on a dead connection. That error is swallowed so the
        // caller sees the original exception, rethrown below.
        try {
            connection.Rollback();
        } catch (const std::exception&) {
            // The connection is gone: the server has rolled back by itself.
        }
        throw;
    }
}

}  // namespace

int AttachmentCount(TDbConnection& connection, qint64 providerId, qint64 pricelistId)
{
    // The count comes back as text. A missing value becomes an empty string, which toInt turns
    // into 0.
    return connection
        .QueryValue(QStringLiteral("select count(*) as _CNT from providers_prices  where provider_id = ") +
                    QString::number(providerId) + QStringLiteral(" and  pricelist_id = ") +
                    QString::number(pricelistId))
        .value_or(QString())
        .toInt();
}

qint64 AttachPriceList(TDbConnection& connection, qint64 providerId, qint64 pricelistId, std::optional<int> stockId)
{
    const QString p = QString::number(providerId);
    const QString l = QString::number(pricelistId);
    // TRUNCATE commits (even of a temporary table): the work table is made ready first.
    if (connection.InTransaction())
        connection.Commit();
    // IF NOT EXISTS lets repeated attachments on one connection reuse the table, and the truncate
    // then empties it of the previous run's pairs.
    connection.Execute(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS `tmp_brand_prodgrp`  ( `brand` "
                                      "varchar(255), `producer` varchar(255)); \n"));
    connection.Execute(QStringLiteral("TRUNCATE TABLE `tmp_brand_prodgrp`;"));
    qint64 attachment = 0;
    InTransaction(connection, [&] {
        // With a stock, stc_id is filled as well; without one, that column is left to the table's
        // default.
        const QString insert =
            stockId ? QStringLiteral("INSERT INTO providers_prices (provider_id, pricelist_id, stc_id) VALUES(") + p +
                          QLatin1Char(',') + l + QLatin1Char(',') + QString::number(*stockId) + QStringLiteral(") ;")
                    : QStringLiteral("INSERT INTO providers_prices (provider_id, pricelist_id) VALUES(") + p +
                          QLatin1Char(',') + l + QStringLiteral(") ;");
        WriteAppLog(QStringLiteral("Create SQL"), insert);
        connection.Execute(insert);
        // LAST_INSERT_ID is kept per connection, so it gives the id of the insert just above even
        // while others write.
        attachment = connection.QueryValue(QStringLiteral("SELECT LAST_INSERT_ID() as _ID")).value_or(QString()).toLongLong();
        const QString n = QString::number(attachment);
        connection.Execute(QStringLiteral("INSERT INTO `tmp_brand_prodgrp` (`brand`, `producer`)  SELECT `brand`, "
                                          "`prodgrp` from `tmptbl_prdgrp`     where `pricelist_id`=") +
                           l);
        // Each (brand, group) pair of the list whose brand text matches a producer name or synonym
        // yields a 0 rate row for that producer. NOT IN skips groups the attachment already has
        // for the producer, and DISTINCT folds brands that map to the same producer and group.
        const QString rates =
            QStringLiteral("INSERT INTO provprodgrp_rate (`percent`, `providers_prices_id`, `prodgrp`, `prd_id`) "
                           "SELECT DISTINCT 0, ") +
            n +
            QStringLiteral(", tt.prodgrp, pn.prd_id   FROM `tmptbl_prdgrp` tt       inner join producer_names pn on "
                           "pn.name = tt.brand  WHERE (tt.brand, tt.prodgrp) in (select brand, producer from "
                           "`tmp_brand_prodgrp`) AND tt.prodgrp NOT IN (      SELECT prodgrp FROM provprodgrp_rate "
                           "pv      WHERE pv.prd_id = pn.prd_id   AND providers_prices_id = ") +
            n + QStringLiteral(");\n");
        WriteAppLog(QStringLiteral("привязываем группы скидок к заданному поставщику из таблицы tmptbl_prdgrp"), rates);
        connection.Execute(rates);
    });
    return attachment;
}

void RemoveAttachment(TDbConnection& connection, const QString& providersPricesId)
{
    // The id arrives as text and is quoted as a literal, not formatted as a number.
    const QString id = SqlQuote(providersPricesId);
    InTransaction(connection, [&] {
        // The rates are deleted before the attachment they refer to.
        connection.Execute(QStringLiteral("DELETE FROM provprodgrp_rate WHERE providers_prices_id = ") + id);
        connection.Execute(QStringLiteral("DELETE FROM providers_prices WHERE providers_prices_id = ") + id);
    });
}

}  // namespace velmar
