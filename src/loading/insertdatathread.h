#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace velmar {

class TInsertQueue;

// Executes the units of a load's queue against the work table over a connection of its
// own, so that reading the file and the server's insert work overlap. Each unit (a batch
// and its progress statement) is one transaction: the session's `loaded` never counts rows
// that are not stored, nor misses rows that are, whenever the program dies.
class TInsertDataThread {
public:
    // connectionString: the session's DBConnectionString; opened by the thread itself.
    explicit TInsertDataThread(QString connectionString);
    // A thread still running is cancelled and waited for.
    ~TInsertDataThread();
    TInsertDataThread(const TInsertDataThread&) = delete;
    TInsertDataThread& operator=(const TInsertDataThread&) = delete;

    // Units that carry rows write them to this file before their statement loads it.
    // Set before Start.
    void SetBulkFile(const QString& path) { bulkFile_ = path; }

    // Starts draining the queue (not owned; it must outlive the thread). Called once.
    void Start(TInsertQueue& queue);
    // No more units will come: the queued ones are executed, then the thread ends.
    void Finish();
    // Ends after the unit being executed; queued units are dropped. A statement is never
    // cut off half-way: the server would be left with a half-done transaction.
    void Cancel();
    // Waits for the thread to end.
    void Wait();
    // Whether the thread has ended (Wait then returns at once).
    bool Ended() const { return ended_.load(std::memory_order_acquire); }

    // Set when a unit failed; the thread then takes no more units.
    bool Failed() const { return failed_.load(std::memory_order_acquire); }
    // "Ошибка записи данных во временную таблицу: " + the server's message; read it once
    // Failed() is true.
    const QString& ErrorText() const { return errorText_; }

    // Where the thread's time went, read after Wait(): executing units, and waiting for
    // the next one while the load still read the file. A load whose inserter waits is
    // held back by reading and cleaning, not by the server.
    double BusySeconds() const { return busyNs_ / 1e9; }
    double WaitingSeconds() const { return waitingNs_ / 1e9; }

private:
    void Run();
    void Fail(const QString& message);

    const QString connectionString_;
    QString bulkFile_;
    TInsertQueue* queue_ = nullptr;
    std::thread thread_;
    std::atomic<bool> failed_{false};
    std::atomic<bool> ended_{false};
    QString errorText_;
    qint64 busyNs_ = 0;
    qint64 waitingNs_ = 0;
};

}  // namespace velmar
