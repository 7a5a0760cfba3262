#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace velmar {

class TDbConnection;

// One step of the merge after an upload: a statement, or one of the fixed operations.
class TServOp {
public:
    // Kind values.
    static constexpr quint8 Statement = 0;          // Sql as one statement
    static constexpr quint8 ResetNewProducers = 1;
    static constexpr quint8 MergeProducers = 2;     // run by the load itself, interactively
    static constexpr quint8 DeleteEmptyCodes = 3;
    static constexpr quint8 DeleteNullCodes = 4;
    static constexpr quint8 DeleteZeroProducers = 5;
    static constexpr quint8 DeleteNullProducers = 6;
    static constexpr quint8 RefreshDiscountRates = 7;  // Sql is the price list's id
    static constexpr quint8 BatchedStatement = 8;      // Sql in chunks of DeletePriceRawLimit rows

    // Kinds 1 to 6 take their fixed caption instead of the given one.
    TServOp(quint8 kind, const QString& caption, const QString& sql);

    QString Caption;
    QString Sql;
    quint8 Kind;

    // Runs the operation on the load's connection; database errors propagate. While a
    // kind-0 statement runs, every waitStep the log notes that it is still waiting and
    // whileWaiting (if any) is called.
    void Execute(TDbConnection& connection,
                 std::chrono::milliseconds waitStep = std::chrono::milliseconds(200),
                 const std::function<void()>& whileWaiting = {}) const;

private:
    void Log(const QString& text) const;
    qint64 LogAndExecute(TDbConnection& connection, const QString& sql) const;
    void ExecuteStatement(TDbConnection& connection, std::chrono::milliseconds waitStep,
                          const std::function<void()>& whileWaiting) const;
    void RefreshRates(TDbConnection& connection) const;
    void ExecuteInBatches(TDbConnection& connection) const;
};

}  // namespace velmar
