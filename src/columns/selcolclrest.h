#pragma once

#include "columns/selcol.h"

namespace velmar {

// The clear-stock switch of a price update: a constant whose only value is "с очисткой".
class TSelColClrest : public TSelCol {
public:
    TConstantChoices FillConstantChoices(TDbConnection& connection) const override;
    QString GetConstantName(const TListRecord& record) const override;
};

}  // namespace velmar
