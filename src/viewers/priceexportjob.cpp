/*
 * Runs one TPriceExport on a worker thread made by QThread::create and reports through the
 * Progress and Finished signals. Start sets running_, and the slot connected in the constructor
 * clears it when Finished arrives. thread_ points to the current worker until that worker's
 * finished signal clears it, and each worker frees itself through deleteLater.
 */
#include "viewers/priceexportjob.h"

#include "base/error.h"

namespace velmar {

TPriceExportJob::TPriceExportJob(QObject* parent) : QObject(parent)
{
    // Connected first: whoever handles the end may start the next export.
    connect(this, &TPriceExportJob::Finished, this, [this] { running_ = false; });
}

TPriceExportJob::~TPriceExportJob()
{
    // Waits for the worker, whose lambda captures this, before the job goes away.
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

bool TPriceExportJob::Start(const QString& connectionString, const QString& sql, const QString& path)
{
    // running_ stays true from here until Finished is delivered, so a second Start in between is
    // refused.
    if (running_)
        return false;
    running_ = true;
    // The previous worker may still be running after it emitted Finished; waiting here means no
    // earlier worker is still running when thread_ is replaced.
    if (thread_)
        thread_->wait();  // the last one has sent its end and is leaving
    // The strings are captured by value because the lambda runs on the worker after Start has
    // returned.
    thread_ = QThread::create([this, connectionString, sql, path] {
        TPriceExport exporter;
        exporter.connectionString = connectionString;
        exporter.sql = sql;
        exporter.path = path;
        // Emitted on the worker thread; receivers living in the starting thread get it queued.
        exporter.progress = [this](qint64 rows) { Q_EMIT Progress(rows); };
        bool empty = false;
        QString error;
        // Any std::exception from the export becomes error text, so a failed export still ends
        // with Finished carrying that text and the rows written so far.
        try {
            empty = exporter.Run() == TPriceExport::TResult::Empty;
        } catch (const std::exception& e) {
            error = ErrorText(e);
        }
        Q_EMIT Finished(empty, exporter.Rows(), error);
    });
    QThread* thread = thread_;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A later Start may have replaced thread_ before this worker's finished arrives, so only a
    // matching pointer is cleared; the deleteLater above frees the object itself.
    connect(thread, &QThread::finished, this, [this, thread] {
        if (thread_ == thread)
            thread_ = nullptr;
    });
    thread_->start();
    return true;
}

}  // namespace velmar
