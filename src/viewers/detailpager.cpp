/*
 * Builds the parts viewer's filtered query and pages through it 100 rows at a time with a LIMIT
 * offset, count clause. SetFilter must run before PageSql. Load steps the page back and fixes the
 * last page when a page comes back empty.
 */
#include "viewers/detailpager.h"

#include "db/sqltext.h"

namespace velmar {

using namespace Qt::StringLiterals;

void TDetailPager::SetFilter(const QString& producer, const QString& code)
{
    sql_ = u"SELECT producers.prd_name AS producer, detail.name,  detail.code, detail.weight, detail.volume, "
           u"detail_univers.univers_name AS univers FROM detail  JOIN producers ON (producers.prd_id = "
           u"detail.prd_id)  LEFT JOIN detail_univers ON (detail_univers.univers_id = detail.univers_id) "
           u" where 1=1 "_s;
    if (!producer.isEmpty())
        sql_ += u"\n and producers.prd_name like "_s + SqlQuote(QString(u'%' + producer + u'%')) + u' ';
    if (!code.isEmpty())
        sql_ += u"\n and detail.code like "_s + SqlQuote(QString(u'%' + code + u'%')) + u' ';
    // A new filter forgets the last page found, so Next can step on until an empty page is met.
    lastPage_ = -1;
    page_ = 1;
}

QString TDetailPager::PageText() const
{
    return QString::number(page_) + u'/' + (LastKnown() ? QString::number(lastPage_) : u"?"_s);
}

QString TDetailPager::PageSql() const
{
    // The offset is the rows of the earlier pages: page 3 gives "limit 200, 100".
    return sql_ + u" limit "_s + QString::number(page_ * PageSize - PageSize) + u", "_s + QString::number(PageSize) +
           u';';
}

void TDetailPager::Load(const std::function<bool(const QString& sql)>& open)
{
    // Each empty page after the first steps back one and is marked last, until a page with rows is
    // read. Page 1 ends the loop even when empty, so the last page stays unknown.
    while (!open(PageSql()) && page_ > 1) {
        --page_;
        lastPage_ = page_;
    }
}

void TDetailPager::Prior()
{
    if (page_ > 1)
        --page_;
}

void TDetailPager::Next()
{
    if (!LastKnown() || page_ < lastPage_)
        ++page_;
}

void TDetailPager::Last()
{
    if (LastKnown())
        page_ = lastPage_;
}

}  // namespace velmar
