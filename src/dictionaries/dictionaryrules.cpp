/*
 * Checks whether a dictionary row is still referenced before it is deleted, and moves a client
 * category's flag to a single row. For client categories, DeleteRefusal counts matches in two
 * tables, one of them in the shop database. For the other guarded dictionaries it runs the
 * matching Guards statement with the quoted key appended and refuses if any row comes back.
 * Currencies has no entry and is never refused here.
 */
#include "dictionaries/dictionaryrules.h"

#include "base/applog.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

// Returns true as soon as the query yields a first row; the rows themselves are not read.
bool AnyRow(TDbConnection& connection, const QString& sql)
{
    TDbQuery query = connection.Query(sql);
    return query.Next();
}

struct TGuard {
    TDictionary dictionary;
    const char16_t* sql;  // the key is appended, quoted
    const char16_t* refusal;
};

const TGuard Guards[] = {
    {TDictionary::Markups, u"select *  from providers_prices where markup_id = ",
     u"Невозможно удалить выбранную наценку, т.к. существуют прайс-листы, использующие ее."},
    {TDictionary::GoodsGroups, u"select *  from providers_prices where gg_id = ",
     u"Невозможно удалить выбранную группу товара, т.к. существуют прайс-листы, использующие ее."},
    {TDictionary::DeliveryConditions, u"select *  from providers_prices where dlv_id = ",
     u"Невозможно удалить выбранные условия поставки, т.к. существуют прайс-листы, использующие их."},
    {TDictionary::ProviderGroups, u"select * from provider where grpprov_id = ",
     u"Невозможно удалить группу, в которой состоит хотябы один поставщик."},
};

}  // namespace

bool RecordExists(TDbConnection& connection, const QString& sql)
{
    WriteAppLog(u"Record_Exists"_s, sql);
    // A statement that returns no value counts as 0, so it reads as no rows.
    const qint64 count = connection.QueryValue(sql).value_or(u"0"_s).toLongLong();
    WriteAppLog(u"Record_Exists result"_s, u"cnt="_s + QString::number(count));
    return count > 0;
}

QString DeleteRefusal(TDbConnection& connection, TDictionary dictionary, const QString& id, const QString& shopBase)
{
    if (dictionary == TDictionary::ClientCategories) {
        if (RecordExists(connection, u"SELECT COUNT(*) FROM providers_prices WHERE categ_client_id = "_s + SqlQuote(id)))
            return u"Невозможно удалить выбранную категорию, т.к. существуют прайс-листы, использующие ее."_s;
        // The shop database name is quoted with SqlIdentifier because it names a schema, not a
        // value.
        if (RecordExists(connection, u"SELECT COUNT(*) FROM "_s + SqlIdentifier(shopBase) +
                                         u".`customers` WHERE cst_category_id = "_s + SqlQuote(id)))
            return u"В системе имеются клиенты, имеющие данную категорию. Удаление категории заблокировано в целях "
                   u"сохранности данных."_s;
        return {};
    }
    // The first guard for the dictionary decides; a dictionary without a guard falls through to an
    // empty refusal.
    for (const TGuard& guard : Guards) {
        if (guard.dictionary == dictionary)
            return AnyRow(connection, QString::fromUtf16(guard.sql) + SqlQuote(id)) ? QString::fromUtf16(guard.refusal)
                                                                                 : QString();
    }
    return {};
}

void SetCategoryFlag(TDbConnection& connection, const QString& column, const QString& id)
{
    const QString name = SqlIdentifier(column);
    connection.BeginTransaction();
    try {
        // The flag is cleared on every category first and then set on the one id, both inside the
        // transaction, so a failure restores the old flags.
        connection.Execute(u"update category_client set "_s + name + u"=0"_s);
        // Exactly one row must change; zero means the id is unknown, and the clearing is rolled
        // back as well.
        if (connection.Execute(u"update category_client set "_s + name + u"=1 WHERE categ_client_id="_s + SqlQuote(id)) != 1)
            throw TDbError(u"Категория клиентов не найдена: "_s + id);
        connection.Commit();
    } catch (...) {
        connection.Rollback();
        throw;
    }
}

}  // namespace velmar
