#pragma once

#include <QString>

#include <functional>

namespace velmar {

// The parts viewer's query and pages. The last page becomes known only when the operator
// steps past the end: the empty page is not shown, the one before it is marked last.
class TDetailPager {
public:
    static constexpr int PageSize = 100;

    // The parts whose producer name and code contain the texts (empty: any); page 1.
    void SetFilter(const QString& producer, const QString& code);
    const QString& Sql() const { return sql_; }

    int Page() const { return page_; }
    int LastPage() const { return lastPage_; }  // -1 while unknown
    bool LastKnown() const { return lastPage_ > 0; }
    QString PageText() const;  // "3/?", "3/3"
    QString PageSql() const;   // the statement of the current page

    // Reads the current page through open (true when the page has rows); an empty page
    // after the first sends it back to the page before, which is then the last.
    void Load(const std::function<bool(const QString& sql)>& open);

    void First() { page_ = 1; }
    void Prior();
    void Next();
    void Last();

private:
    QString sql_;
    int page_ = 1;
    int lastPage_ = -1;
};

}  // namespace velmar
