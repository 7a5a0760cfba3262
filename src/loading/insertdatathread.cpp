#include "loading/insertdatathread.h"

#include "app/dbconnection.h"
#include "loading/insertqueue.h"

namespace velmar {

TInsertDataThread::TInsertDataThread(QString connectionString)
    : connectionString_(std::move(connectionString))
{
}

TInsertDataThread::~TInsertDataThread()
{
    if (thread_.joinable()) {
        Cancel();
        thread_.join();
    }
}

void TInsertDataThread::Start(TInsertQueue& queue)
{
    queue_ = &queue;
    errorText_.clear();
    failed_.store(false, std::memory_order_release);
    thread_ = std::thread([this] { Run(); });
}

void TInsertDataThread::Finish()
{
    if (queue_)
        queue_->Finish();
}

void TInsertDataThread::Cancel()
{
    if (queue_)
        queue_->Stop();
}

void TInsertDataThread::Wait()
{
    if (thread_.joinable())
        thread_.join();
}

void TInsertDataThread::Fail(const QString& message)
{
    errorText_ = QStringLiteral("Ошибка записи данных во временную таблицу: ") + message;
    failed_.store(true, std::memory_order_release);
    // The load thread may be waiting for room in the queue: it learns of the failure now.
    queue_->Stop();
}

void TInsertDataThread::Run()
{
    // Not the load thread's connection: that one carries the load's transaction later,
    // while every unit here is committed on its own.
    TDbConnection connection;
    try {
        connection.Open(connectionString_);
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
        return;
    }
    while (std::optional<TInsertUnit> unit = queue_->Pop()) {
        try {
            connection.BeginTransaction();
            connection.Execute(unit->insert);
            connection.Execute(unit->progress);
            connection.Commit();
        } catch (const std::exception& e) {
            const QString message = QString::fromUtf8(e.what());
            try {
                connection.Rollback();
            } catch (const std::exception&) {
                // The connection is gone; the server drops the transaction with it.
            }
            Fail(message);
            return;
        }
    }
}

}  // namespace velmar
