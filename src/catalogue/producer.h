#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velmar {

class TDbConnection;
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

// Lets the operator choose a producer (the producer dictionary in pick mode); nothing when
// he cancels.
using TProducerPicker = std::function<std::optional<TProducer>(TDbConnection& connection, QWidget* parent)>;

}  // namespace velmar
