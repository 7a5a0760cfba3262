/*
 * Builds multi-row INSERT statements and passes load units between threads through a bounded
 * queue. TInsertBatch collects tuples behind a fixed head until MaxTuples is reached or the source
 * ends. TInsertQueue blocks Push while full and Pop while empty. Finish lets Pop drain what is
 * left, while Stop wakes both sides and drops the queued units. One condition variable serves
 * every wait, so each change notifies all.
 */
#include "loading/insertqueue.h"

#include <utility>

namespace velmar {

TInsertBatch::TInsertBatch(QString tableName, QString columnList)
    : head_(QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (") + columnList +
            QStringLiteral(") VALUES "))
{
}

void TInsertBatch::Append(const QString& tuple)
{
    if (tuples_ == 0) {
        sql_ = head_;
        // Tuples of one file are much alike: the first one tells the size of the statement.
        sql_.reserve(head_.size() + MaxTuples * (tuple.size() + 4));
    } else {
        sql_ += QLatin1Char(',');
    }
    sql_ += QStringLiteral(" (") + tuple + QLatin1Char(')');
    ++tuples_;
}

bool TInsertBatch::IsDue(bool sourceExhausted) const
{
    return sourceExhausted ? tuples_ > 0 : tuples_ >= MaxTuples;
}

QString TInsertBatch::Take()
{
    tuples_ = 0;
    // The statement is moved out, and the next Append starts again from the head.
    return std::exchange(sql_, QString());
}

// A capacity of 0 becomes 1, so Push can still succeed.
TInsertQueue::TInsertQueue(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1)
{
}

bool TInsertQueue::Push(TInsertUnit unit)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || units_.size() < capacity_; });
    // A stopped queue refuses the unit; the false result tells the producer to end.
    if (stopped_)
        return false;
    units_.push_back(std::move(unit));
    changed_.notify_all();
    return true;
}

void TInsertQueue::Finish()
{
    const std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

std::optional<TInsertUnit> TInsertQueue::Pop()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || finished_ || !units_.empty(); });
    // After Finish, Pop still returns queued units and gives nullopt only once the queue is empty;
    // after Stop it gives nullopt at once.
    if (stopped_ || units_.empty())
        return std::nullopt;
    TInsertUnit unit = std::move(units_.front());
    units_.pop_front();
    changed_.notify_all();
    return unit;
}

void TInsertQueue::Stop()
{
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    units_.clear();
    changed_.notify_all();
}

bool TInsertQueue::IsEmpty() const
{
    const std::lock_guard lock(mutex_);
    return units_.empty();
}

std::size_t TInsertQueue::Count() const
{
    const std::lock_guard lock(mutex_);
    return units_.size();
}

}  // namespace velmar
