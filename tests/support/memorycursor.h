#pragma once

#include "sources/sourcereader.h"

namespace velmar::test {

// Rows held in memory, read like a supplier file's table.
class MemoryCursor : public TSourceCursor {
public:
    MemoryCursor(const QStringList& columns, QList<QStringList> rows) : rows_(std::move(rows))
    {
        columns_ = columns;
    }
    bool Next() override { return ++at_ < rows_.size(); }
    QString Value(int column) const override { return rows_[at_].value(column); }

private:
    QList<QStringList> rows_;
    qsizetype at_ = -1;
};

}  // namespace velmar::test
