/*
 * Keeps a provider and its shop customer record in step. SyncProviderCustomer reads the provider
 * row, then updates the customer it links to or inserts a new one in the shop database, and stores
 * any new link. DeleteProvider checks the shop's documents first, then removes the customer and
 * the provider together. All SQL is built as text, with values passed through SqlQuote and the
 * shop database name through SqlIdentifier.
 */
#include "catalogue/providercustomer.h"

#include "base/error.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"

namespace velmar {

namespace {

// A key read from the database, as SQL: the number, or NULL when there is none.
QString KeyOrNull(const std::optional<QString>& value)
{
    bool ok = false;
    // Only a whole integer after trimming counts. For example, " 17 " gives "17", while no value,
    // "" or "abc" give NULL, so the insert gets NULL instead of a broken number.
    const qint64 key = value.value_or(QString()).trimmed().toLongLong(&ok);
    return ok ? QString::number(key) : QStringLiteral("NULL");
}

}  // namespace

qint64 SyncProviderCustomer(TDbConnection& connection, const QString& shopBase, const QString& providerId)
{
    const QString shop = SqlIdentifier(shopBase.trimmed());
    try {
        TDbQuery provider = connection.Query(
            QStringLiteral("SELECT short_name, prv_phone, prv_email, prv_cst_id FROM provider WHERE provider_id = ") +
            SqlQuote(providerId));
        if (!provider.Next())
            throw TError(QStringLiteral("Поставщик ") + providerId + QStringLiteral(" не найден"));
        const QString company = SqlQuote(provider.Text(0));
        const QString phone = SqlQuote(provider.Text(1));
        const QString email = SqlQuote(provider.Text(2));
        // The NULL flag is read separately so that a provider that was never linked still gets its
        // link written below, even when the ids agree.
        const bool unlinked = provider.IsNull(3);
        const qint64 linked = provider.Int(3);
        qint64 customer = linked;
        TDbQuery existing = connection.Query(QStringLiteral("SELECT * FROM ") + shop +
                                             QStringLiteral(".customers WHERE cst_id = ") +
                                             QString::number(customer));
        // No shop customer with the stored id, whether it was never linked or was deleted from the
        // shop, leads to a new record.
        if (!existing.Next()) {
            // The row flagged stm_default sorts first, and ties go to the smallest id; an empty
            // table gives NULL.
            const QString manager = KeyOrNull(connection.QueryValue(
                QStringLiteral("SELECT stm_id FROM ") + shop +
                QStringLiteral(".stock_managers ORDER BY stm_default DESC, stm_id LIMIT 1")));
            // category_client has no shop prefix, so it is read from the connection's current
            // database.
            const QString category = KeyOrNull(connection.QueryValue(
                QStringLiteral("SELECT categ_client_id FROM category_client ORDER BY def DESC LIMIT 1")));
            connection.Execute(QStringLiteral("INSERT INTO ") + shop +
                               QStringLiteral(".customers (company, contact_phone, cst_email, cst_ctp_id, "
                                              "cst_category_id, cst_stm_id) VALUES (") +
                               company + QStringLiteral(", ") + phone + QStringLiteral(", ") + email +
                               QStringLiteral(", 3, ") + category + QStringLiteral(", ") + manager +
                               QLatin1Char(')'));
            // LAST_INSERT_ID is kept per connection, so it returns the id of the insert above; an
            // absent value turns into 0.
            customer = connection.QueryValue(QStringLiteral("SELECT LAST_INSERT_ID() AS id")).value_or(QString()).toLongLong();
        } else {
            connection.Execute(QStringLiteral("UPDATE ") + shop + QStringLiteral(".customers SET company = ") +
                               company + QStringLiteral(", contact_phone = ") + phone +
                               QStringLiteral(", cst_email = ") + email +
                               QStringLiteral(", cst_ctp_id = 3 WHERE cst_id = ") + QString::number(customer));
        }
        // Example: a stored 15 that is still in the shop is updated in place and the provider row
        // is left alone. If 15 is gone, the new id, say 42, is written into prv_cst_id.
        if (customer != linked || unlinked) {
            connection.Execute(QStringLiteral("UPDATE provider SET prv_cst_id = ") + QString::number(customer) +
                               QStringLiteral(" WHERE provider_id = ") + SqlQuote(providerId));
        }
        return customer;
    } catch (const std::exception& e) {
        // A failing statement reaches the caller as a TError with the shop-customer heading,
        // followed by the original text.
        throw TError(QStringLiteral("Не могу записать данные в таблицу контрагентов базы интернет-магазина!\n\nОШИБКА ") +
                     ErrorText(e));
    }
}

QString ProviderDeleteQuestion(const QString& shortName)
{
    return QStringLiteral("Вы уверены, что хотите удалить ") + QStringLiteral("\nпоставщика \"") +
           shortName.trimmed() + QStringLiteral("\"?");
}

bool DeleteProvider(TDbConnection& connection, const QString& shopBase, const QString& providerId,
                    const QString& customerId, const QString& shortName, QString* refusal)
{
    bool ok = false;
    // An empty or non-numeric customer id, or a blank shop name, means there is no shop side:
    // there is no document check, and only the provider row is deleted.
    const qint64 customer = customerId.trimmed().toLongLong(&ok);
    const bool hasCustomer = ok && !shopBase.trimmed().isEmpty();
    const QString shop = SqlIdentifier(shopBase.trimmed());
    if (hasCustomer) {
        const QString id = QString::number(customer);
        // The customer may appear on a document either as its customer or as its contractor; a
        // single such row is enough to refuse.
        TDbQuery documents = connection.Query(QStringLiteral("SELECT dcm_id FROM ") + shop +
                                              QStringLiteral(".documents ") + QStringLiteral(" WHERE dcm_cst_id = ") +
                                              id + QStringLiteral(" OR ") +
                                              QStringLiteral(" dcm_contractor_cst_id = ") + id);
        if (documents.Next()) {
            // A null refusal pointer is allowed; the caller then gets only false.
            if (refusal) {
                *refusal = QStringLiteral("Невозможно удалить поставщика \"") + shortName.trimmed() +
                           QStringLiteral("\" из-за наличия связаных с ним записей по оплате заказов и приходу "
                                          "товара. Операция будет прервана!");
            }
            return false;
        }
    }
    connection.BeginTransaction();
    try {
        if (hasCustomer) {
            connection.Execute(QStringLiteral("DELETE FROM ") + shop + QStringLiteral(".customers  WHERE cst_id = ") +
                               QString::number(customer));
        }
        connection.Execute(QStringLiteral("DELETE FROM provider  WHERE provider_id = ") + SqlQuote(providerId));
        connection.Commit();
    } catch (...) {
        try {
            connection.Rollback();
        } catch (const std::exception&) {
            // The connection is gone: the server has rolled back by itself.
        }
        throw;
    }
    return true;
}

}  // namespace velmar
