#pragma once

#include "viewers/priceexport.h"

#include <QObject>
#include <QThread>

namespace velmar {

// An export of prices in a thread of its own, on a connection of its own; its progress and
// its end reach the thread that started it through queued signals. One export at a time.
class TPriceExportJob : public QObject {
    Q_OBJECT
public:
    explicit TPriceExportJob(QObject* parent = nullptr);
    ~TPriceExportJob() override;  // waits for a running export

    bool IsRunning() const { return running_; }
    // Starts the export; false when one is running already.
    bool Start(const QString& connectionString, const QString& sql, const QString& path);

Q_SIGNALS:
    void Progress(qint64 rows);
    // error is empty on success; empty tells a result without rows (no file written).
    void Finished(bool empty, qint64 rows, const QString& error);

private:
    QThread* thread_ = nullptr;
    bool running_ = false;
};

}  // namespace velmar
