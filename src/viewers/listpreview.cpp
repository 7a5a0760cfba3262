/*
 * Maps a list table name to a preview kind. For one list id, it builds a caption, a SELECT of at
 * most 100 rows and the columns to show (field, header, width). Nomenclature looks up the list's
 * language first. Cross and replacement lists share one query over pairs of details with their
 * producers. Supplier article lists join articles to details, producers and providers.
 */
#include "viewers/listpreview.h"

#include "db/dbconnection.h"
#include "db/sqltext.h"

#include <QStringList>

namespace velmar {

using namespace Qt::StringLiterals;

// For any other table name, *kind is left untouched and false is returned.
bool PreviewKindOf(const QString& listTable, TPreviewKind* kind)
{
    if (listTable == u"detaillist"_s)
        *kind = TPreviewKind::Nomenclature;
    else if (listTable == u"crosslist"_s)
        *kind = TPreviewKind::Cross;
    else if (listTable == u"replacelist"_s)
        *kind = TPreviewKind::Replace;
    else if (listTable == u"provider_article_lists"_s)
        *kind = TPreviewKind::Articles;
    else
        return false;
    return true;
}

namespace {

TListPreview Nomenclature(TDbConnection& connection, const QString& id)
{
    // When the query gives no value, lng is -1, which means the list has no language. Any other
    // value adds the translated name.
    const QString lng =
        connection.QueryValue(u"SELECT lng_id FROM detaillist WHERE detaillist_id = "_s + id).value_or(u"-1"_s);
    const bool translated = lng != u"-1"_s;
    QStringList lines{u"SELECT"_s, u"p.prd_name, d.*, du.univers_name univers_name"_s};
    if (translated)
        lines << u", dnl.detail_name translate"_s;
    lines << u"FROM detail d"_s << u"INNER JOIN producers p ON p.prd_id = d.prd_id"_s
          << u"LEFT OUTER JOIN detail_univers du ON du.univers_id = d.univers_id"_s;
    // This is an inner join, so with a language set, parts without a name in that language in
    // detail_names_lng are left out of the preview.
    if (translated)
        lines << u"INNER JOIN detail_names_lng dnl ON dnl.detail_id = d.detail_id"_s;
    lines << u"WHERE d.detaillist_id = "_s + id;
    // lng is text read from the database, so it is quoted. The list id is a formatted integer and
    // goes in bare.
    if (translated)
        lines << u"AND dnl.lng = "_s + SqlQuote(lng);
    lines << u"LIMIT 0, 100"_s;
    TListPreview preview{u"Детали"_s, lines.join(u'\n'),
                         {{u"prd_name"_s, u"Производитель"_s, 120},
                          {u"code"_s, u"Код детали"_s, 120},
                          {u"name"_s, u"Наименование"_s, 200},
                          {u"weight"_s, u"Вес"_s, 120},
                          {u"volume"_s, u"Объем"_s, 120},
                          {u"univers_name"_s, u"Признак универсальности"_s, 160}}};
    // This column matches the translate alias, which is added to the query only for a translated
    // list.
    if (translated)
        preview.columns.append({u"translate"_s, u"Перевод"_s, 160});
    return preview;
}

TListPreview Pairs(const QString& caption, const QString& table, const QString& idColumn, const QString& id,
                   const QString& second)
{
    // d1 and p1 are the detail in detail_id1 and its producer; d2 and p2 are the detail in
    // detail_id2 and its producer. idColumn picks the list column the pairs are filtered on.
    const QStringList lines{u"SELECT"_s,
                            table == u"detail_cross"_s ? u"d1.code code1, p1.prd_name prd_name1, "_s
                                                       : u"d1.code code1, p1.prd_name prd_name1,"_s,
                            u"d2.code code2, p2.prd_name prd_name2"_s,
                            u"FROM "_s + table + u" dc"_s,
                            u"INNER JOIN detail d1 ON d1.detail_id = dc.detail_id1"_s,
                            u"INNER JOIN producers p1 ON p1.prd_id = d1.prd_id"_s,
                            u"INNER JOIN detail d2 ON d2.detail_id = dc.detail_id2"_s,
                            u"INNER JOIN producers p2 ON p2.prd_id = d2.prd_id"_s,
                            u"WHERE dc."_s + idColumn + u" = "_s + id,
                            u"LIMIT 0, 100"_s};
    // Headers for the second detail start with second, so each kind of list labels its right-hand
    // detail in its own way.
    return {caption,
            lines.join(u'\n'),
            {{u"prd_name1"_s, u"Деталь|Производитель"_s, 120},
             {u"code1"_s, u"Деталь|Код детали"_s, 120},
             {u"prd_name2"_s, second + u"|Производитель"_s, 120},
             {u"code2"_s, second + u"|Код детали"_s, 120}}};
}

TListPreview Articles(const QString& id)
{
    // The col_* aliases are the field names that the column list below refers to.
    const QString sql =
        u" SELECT pa.`pra_article` AS col_article,           d.`code` AS col_detail,                          "
        u"p.`prd_name` AS col_producer,                         prv.`short_name` AS col_provider                   "
        u"FROM provider_articles pa          inner join `detail` d on pa.`pra_detail_id` = d.`detail_id`               "
        u"inner join producers p on p.`prd_id` = d.`prd_id`                inner join `provider` prv on "
        u"prv.`provider_id` = pa.`pra_provider_id`     WHERE pa.pra_prl_id = "_s +
        id + u"\nLIMIT 0, 100"_s;
    return {u"Артикулы поставщика"_s,
            sql,
            {{u"col_detail"_s, u"Деталь"_s, 120},
             {u"col_producer"_s, u"Производитель"_s, 120},
             {u"col_article"_s, u"Артикул"_s, 120},
             {u"col_provider"_s, u"Поставщик"_s, 120}}};
}

}  // namespace

TListPreview BuildListPreview(TDbConnection& connection, TPreviewKind kind, int listId)
{
    // listId is turned into digits once and spliced into whichever query is built.
    const QString id = QString::number(listId);
    switch (kind) {
    case TPreviewKind::Nomenclature:
        return Nomenclature(connection, id);
    case TPreviewKind::Cross:
        return Pairs(u"Кросс-лист"_s, u"detail_cross"_s, u"crosslist_id"_s, id, u"Деталь-кросс"_s);
    case TPreviewKind::Replace:
        return Pairs(u"Замены деталей"_s, u"detail_replace"_s, u"replacelist_id"_s, id, u"Заменена на"_s);
    case TPreviewKind::Articles:
        return Articles(id);
    }
    // Reached only for a kind outside the four handled values, and gives an empty preview.
    return {};
}

}  // namespace velmar
