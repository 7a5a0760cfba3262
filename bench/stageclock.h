#pragma once

// What the load benchmarks measure with: the process's peak memory, and when each stage of
// a load began.

#include "base/applog.h"
#include "base/codepage.h"
#include "loading/progressview.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QString>

namespace velmar::bench {

inline double PeakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    }
    return 0;
}

inline void ResetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The detail of the last entry under heading in the application log.
inline QString LastLogDetail(const QString& heading)
{
    QFile f(LogFileName());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString log = FromCp1251(f.readAll());
    const qsizetype at = log.lastIndexOf(QStringLiteral("\r\n") + heading + QStringLiteral("\r\n"));
    if (at < 0)
        return QString();
    const qsizetype from = at + heading.size() + 4;
    return log.mid(from, log.indexOf(QStringLiteral("\r\n"), from) - from);
}

inline const QString ReadingStage = QStringLiteral("Чтение файла...");
inline const QString CheckStage = QStringLiteral("Проверка корректности разметки колонок...");

// When each stage of a load began, on one clock; kept by the bench, the view goes with
// the load.
struct TStageTimes {
    QElapsedTimer clock;
    QMutex mutex;
    QHash<QString, qint64> starts;
    QString firstOperation;  // the first stage after the checks
    bool checked = false;
};

class TStageClock : public IProgressView {
public:
    explicit TStageClock(TStageTimes& times) : times_(times) {}
    void ShowMainPage() override {}
    void ShowErrorPage(const QString&) override {}
    void ShowMergePage() override {}
    void SetProgress(int, int) override {}
    void ShowProgressBar(bool) override {}
    void SetStage(const QString& text) override
    {
        QMutexLocker lock(&times_.mutex);
        if (times_.starts.contains(text))
            return;
        times_.starts.insert(text, times_.clock.nsecsElapsed());
        if (times_.checked && times_.firstOperation.isEmpty())
            times_.firstOperation = text;
        if (text == CheckStage)
            times_.checked = true;
    }
    void SetTableName(const QString&) override {}
    void SetPricelistName(const QString&) override {}

private:
    TStageTimes& times_;
};

}  // namespace velmar::bench
