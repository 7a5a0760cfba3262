/*
 * Builds the SQL for paging through one price list's raw rows, with or without the operator's
 * filter, plus its row count and its deletion. It also holds the viewer's page arithmetic. Each
 * page query ends with a MySQL LIMIT of PricePageSize rows from the offset TPricePaging moves.
 * Typed filter texts are quoted through SqlQuote, and the three numeric ones are checked first by
 * FilterNumber.
 */
#include "viewers/pricequeries.h"

#include "base/error.h"
#include "columns/selcol.h"
#include "db/sqltext.h"

#include <algorithm>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

// A prefix match: "MA" becomes the quoted pattern for 'MA%'.
QString Like(const QString& text)
{
    return SqlQuote(QString(text + u'%'));
}

QString Limit(int offset)
{
    // MySQL's two-argument form takes the offset first: offset 200 gives "LIMIT 200, 100".
    return u"LIMIT "_s + QString::number(offset) + u", "_s + QString::number(PricePageSize);
}

}  // namespace

bool TPriceFilter::IsEmpty() const
{
    // These are all ten of the filter's texts; any non-empty one makes the filter active.
    for (const QString* text : {&code, &producer, &comment, &price, &amount, &discountGroup, &pledge, &minQuantity,
                                &managerComment, &article}) {
        if (!text->isEmpty())
            return false;
    }
    return true;
}

QString FilterNumber(const QString& text)
{
    QString number = text.trimmed();
    number.replace(u',', u'.');
    bool ok = false;
    number.toDouble(&ok);
    // Only plain decimal numbers: no exponent, "inf" or "nan" reach the server.
    for (const QChar c : number) {
        if (!c.isDigit() && c != u'.' && c != u'-' && c != u'+')
            ok = false;
    }
    // A blank text such as "  " passes the caller's emptiness test but trims to nothing and is
    // refused here; "1e5" fails the character check.
    if (!ok || number.isEmpty())
        throw TError(u"\""_s + text + u"\" - неверное число"_s);
    return number;
}

QString PricePageSql(int priceListId, int offset)
{
    return u"SELECT  pricelist_id, pos_id, price_prov, phand, comment, det_exist, min_quantity, prodgrp, "
           u"manager_comment, artikul_from_provider,  prd_name, prd_name as prd_nameW, code, term,  '' as class_name  "
           u"FROM price_raw  WHERE  pricelist_id = "_s +
           SqlQuote(QString::number(priceListId)) + u" \n"_s + Limit(offset);
}

QString PriceFilterSql(int priceListId, const TPriceFilter& filter, int offset)
{
    QString sql = u"SELECT\n price.pricelist_id, price.pos_id, price.price_prov, price.phand,price.comment,"
                  u"price.det_exist,price.min_quantity,price.prodgrp, price.manager_comment,"
                  u"price.artikul_from_provider,  price.prd_name, price.prd_name as prd_nameW, price.code, "
                  u"price.term,   '' as class_name FROM price_raw as price  WHERE  price.pricelist_id = "_s +
                  SqlQuote(QString::number(priceListId)) + u' ';
    // Each non-empty text adds one AND clause, so an empty filter leaves only the price-list
    // condition.
    const auto like = [&sql](const QString& text, const QString& column) {
        if (!text.isEmpty())
            sql += u"\n AND price."_s + column + u" LIKE "_s + Like(text) + u' ';
    };
    // Numbers are compared for equality with the checked text quoted: a price of " 10,5 " adds
    // "AND price.price_prov = '10.5'".
    const auto equals = [&sql](const QString& text, const QString& column) {
        if (!text.isEmpty())
            sql += u"\n AND price."_s + column + u" = "_s + SqlQuote(FilterNumber(text)) + u' ';
    };
    // Codes are stored cleaned: "MA-1001" as printed finds "MA1001".
    like(CleanPartCode(filter.code), u"code"_s);
    like(filter.producer, u"prd_name"_s);
    like(filter.comment, u"comment"_s);
    equals(filter.price, u"price_prov"_s);
    like(filter.amount, u"det_exist"_s);
    like(filter.discountGroup, u"prodgrp"_s);
    equals(filter.pledge, u"phand"_s);
    equals(filter.minQuantity, u"min_quantity"_s);
    like(filter.managerComment, u"manager_comment"_s);
    like(filter.article, u"artikul_from_provider"_s);
    return sql + u'\n' + Limit(offset);
}

QString PriceCountSql(int priceListId)
{
    // The id is an int, so it is appended without quoting.
    return u"SELECT COUNT(*) cnt FROM price_raw p WHERE p.pricelist_id = "_s + QString::number(priceListId);
}

QString PriceClearSql(int priceListId)
{
    return u"DELETE FROM price_raw WHERE pricelist_id = "_s + QString::number(priceListId);
}

void TPricePaging::Prior()
{
    // From offset 50, Prior goes to 0 rather than below it.
    offset = std::max(0, offset - PricePageSize);
}

void TPricePaging::Next()
{
    // With total 250 and offset 200, 300 is not below 250, so Next goes through Last and stays at
    // offset 200.
    if (offset + PricePageSize < total)
        offset += PricePageSize;
    else
        Last();
}

void TPricePaging::Last()
{
    // A total of 250 gives 3 pages and offset 200; a total of 0 still gives one page and offset 0.
    offset = int((PageCount() - 1) * PricePageSize);
}

qint64 TPricePaging::PageCount() const
{
    // The division rounds up: 250 rows make (250 + 99) / 100 = 3 pages.
    return std::max<qint64>(1, (total + PricePageSize - 1) / PricePageSize);
}

QString TPricePaging::PageText() const
{
    // The page number comes from the offset, so offset 200 shows page 3.
    return u"Стр. "_s + QString::number(offset / PricePageSize + 1) + u" из "_s + QString::number(PageCount());
}

QString TPricePaging::PositionText(int rowInPage) const
{
    if (rowInPage < 0)
        return QString();
    return u"Поз. "_s + QString::number(rowInPage + 1 + offset);
}

QString TPricePaging::TotalText() const
{
    return u"Всего "_s + QString::number(total) + u" позиций"_s;
}

}  // namespace velmar
