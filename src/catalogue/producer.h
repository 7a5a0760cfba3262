#pragma once

#include <QString>

namespace velmar {

class TDbQuery;

// A row of `producers` as the merge lists show it.
class TProducer {
public:
    qint32 prd_id = 0;
    QString prd_name;  // also the text shown in the lists
    QString prd_full_name;
    bool prd_oem = false;

    // The current row of a query that has the columns "prd_id", "prd_name",
    // "prd_full_name" and "prd_oem".
    static TProducer FromRow(const TDbQuery& row);
};

}  // namespace velmar
