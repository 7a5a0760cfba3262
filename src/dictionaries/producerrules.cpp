/*
 * Queries that decide whether a producer name or synonym may be used and whether a producer may be
 * deleted, plus statements that delete a producer or its parts. The refusal functions return a
 * finished message, or an empty string when the action may go ahead, so callers only test for
 * emptiness. Name checks look at both producers.prd_name and producer_names.name, because either
 * one can carry a name.
 */
#include "dictionaries/producerrules.h"

#include "db/dbconnection.h"
#include "db/sqltext.h"

namespace velmar {

using namespace Qt::StringLiterals;

QString ProducerNameRefusal(TDbConnection& connection, const QString& name, const QString& prdId)
{
    const QString sameName = u"p.prd_name = "_s + SqlQuote(name) + u" OR pn.name = "_s + SqlQuote(name);
    QString sql = u"SELECT p.prd_name, pn.name FROM producers p LEFT OUTER JOIN producer_names pn ON pn.prd_id = "
                  u"p.prd_id WHERE "_s;
    // When editing, the producer's own rows are excluded: producer 7 may take one of its own
    // synonyms as its name. A new producer (empty prdId) is compared with every name.
    sql += prdId.isEmpty() ? sameName : u"p.prd_id <> "_s + SqlQuote(prdId) + u" AND ("_s + sameName + u')';
    TDbQuery query = connection.Query(sql);
    if (!query.Next())
        return {};
    // Only the first matching row is reported, by the owner's own name.
    return u"Имя уже используется для производителя '"_s + query.Text(0) + u"'!"_s;
}

QString SynonymRefusal(TDbConnection& connection, const QString& name, const QString& prdId)
{
    // A synonym equal to any producer's own name is refused first, including the name of the
    // producer being edited.
    if (connection.QueryValue(u"SELECT COUNT(*) as cnt FROM producers WHERE prd_name = "_s + SqlQuote(name))
            .value_or(u"0"_s)
            .toLongLong() > 0) {
        return u"Невозможно добавить синоним '"_s + name + u"': существует производитель с таким именем."_s;
    }
    // Two owners of one name would make the loaders' joins on producer_names duplicate rows.
    TDbQuery owner = connection.Query(u"SELECT p.prd_name FROM producer_names pn JOIN producers p ON p.prd_id = "
                                      u"pn.prd_id WHERE pn.name = "_s + SqlQuote(name) + u" AND pn.prd_id <> "_s +
                                      SqlQuote(prdId) + u" LIMIT 1"_s);
    if (owner.Next()) {
        return u"Невозможно добавить синоним '"_s + name + u"': он уже принадлежит производителю '"_s +
               owner.Text(0) + u"'."_s;
    }
    return {};
}

QString ProducerDeleteRefusal(TDbConnection& connection, const QString& prdId)
{
    TDbQuery parts = connection.Query(u"SELECT 1 FROM detail WHERE prd_id = "_s + SqlQuote(prdId) + u" LIMIT 1"_s);
    if (!parts.Next())
        return {};
    return u"Невозможно удалить производителя, т.к. в номенклатуре есть его детали.\nСначала удалите их "
           u"(\"Очистить\") или слейте производителя с другим (\"Слияние\")."_s;
}

void DeleteProducer(TDbConnection& connection, const QString& prdId)
{
    connection.BeginTransaction();
    try {
        // Synonyms are deleted before the producer row, inside one transaction, so either both go
        // or neither does.
        connection.Execute(u"DELETE FROM producer_names WHERE prd_id = "_s + SqlQuote(prdId));
        connection.Execute(u"DELETE FROM producers WHERE prd_id = "_s + SqlQuote(prdId));
        connection.Commit();
    } catch (...) {
        connection.Rollback();
        throw;
    }
}

QString ProducerName(TDbConnection& connection, const QString& prdId)
{
    return connection.QueryValue(u"SELECT prd_name FROM producers WHERE prd_id = "_s + SqlQuote(prdId)).value_or(QString());
}

void ClearProducerParts(TDbConnection& connection, const QString& prdId)
{
    connection.Execute(u"DELETE FROM detail WHERE prd_id = "_s + SqlQuote(prdId));
    connection.Execute(u"COMMIT"_s);
}

}  // namespace velmar
