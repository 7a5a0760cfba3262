#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace velmar {

// One hand-over from the load thread to the inserter: a multi-row INSERT into the work
// table (or a LOAD DATA LOCAL INFILE of the inserter's file, which then holds `rows`) and
// the statement that records the upload session's progress up to its last row. The
// inserter executes both or neither.
struct TInsertUnit {
    QString insert;
    QString progress;
    QByteArray rows;
};

// The rows of one multi-row INSERT: "INSERT INTO " + table + " (" + columns + ") VALUES "
// followed by " (" + tuple + ")" per row, separated by ",".
class TInsertBatch {
public:
    // A batch goes to the inserter as soon as it holds this many tuples.
    static constexpr int MaxTuples = 501;

    TInsertBatch(QString tableName, QString columnList);

    void Append(const QString& tuple);
    int TupleCount() const { return tuples_; }
    bool IsEmpty() const { return tuples_ == 0; }
    // Full, or the source is exhausted and something is left.
    bool IsDue(bool sourceExhausted) const;
    // The statement; the batch starts empty again.
    QString Take();

private:
    QString head_;
    QString sql_;
    int tuples_ = 0;
};

// The units between the load thread and the inserter, first in first out. It holds at most
// `capacity` units: when the server is slower than the reader, the reader waits here
// instead of piling the file up in memory.
class TInsertQueue {
public:
    static constexpr std::size_t DefaultCapacity = 4;

    explicit TInsertQueue(std::size_t capacity = DefaultCapacity);
    TInsertQueue(const TInsertQueue&) = delete;
    TInsertQueue& operator=(const TInsertQueue&) = delete;

    // Load thread: appends a unit, waiting while the queue is full. False, with nothing
    // appended, once the inserter takes no more units (it failed or was cancelled).
    bool Push(TInsertUnit unit);
    // Load thread: no more units will come; the inserter runs what is queued and ends.
    void Finish();

    // Inserter: the next unit, waiting for one; nothing once the queue is finished and
    // empty, or stopped.
    std::optional<TInsertUnit> Pop();
    // Either side: no more units are taken; queued ones are dropped and whoever waits on
    // the queue returns at once.
    void Stop();

    bool IsEmpty() const;
    std::size_t Count() const;
    std::size_t Capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TInsertUnit> units_;
    bool finished_ = false;
    bool stopped_ = false;
};

}  // namespace velmar
