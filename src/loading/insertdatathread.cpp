#include "loading/insertdatathread.h"

#include "db/dbconnection.h"
#include "loading/bulkbatch.h"
#include "loading/insertqueue.h"

#include <QElapsedTimer>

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
    ended_.store(false, std::memory_order_release);
    thread_ = std::thread([this] {
        Run();
        ended_.store(true, std::memory_order_release);
    });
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
    try {
        connection.Execute(QStringLiteral("SET AUTOCOMMIT=0"));
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (std::optional<TInsertUnit> unit = queue_->Pop()) {
        waitingNs_ += clock.nsecsElapsed();
        clock.start();
        // Autocommit is off: the insert opens the unit's transaction, the commit ends it.
        // Every round trip counts here, as the server idles while the next statement comes.
        try {
            if (!unit->rows.isEmpty())
                WriteBulkFile(bulkFile_, unit->rows);
            connection.Execute(unit->insert);
            connection.Execute(unit->progress);
            connection.Execute(QStringLiteral("COMMIT"));
        } catch (const std::exception& e) {
            const QString message = QString::fromUtf8(e.what());
            try {
                connection.Execute(QStringLiteral("ROLLBACK"));
            } catch (const std::exception&) {
                // The connection is gone; the server drops the transaction with it.
            }
            Fail(message);
            return;
        }
        busyNs_ += clock.nsecsElapsed();
        clock.start();
    }
}

}  // namespace velmar
