#pragma once

#include "catalogue/replacerecalcthread.h"
#include "loading/progressview.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace velmar::test {

// A progress view that shows nothing.
class SilentView : public IProgressView {
public:
    void ShowMainPage() override {}
    void ShowErrorPage(const QString&) override {}
    void ShowMergePage() override {}
    void SetProgress(int, int) override {}
    void ShowProgressBar(bool) override {}
    void SetStage(const QString&) override {}
    void SetTableName(const QString&) override {}
    void SetPricelistName(const QString&) override {}
};

// Runs a numbering run to its end; true when it ended and its thread has gone. It waits in
// a loop of its own: the test library's would not run once a check has failed, and the run
// would outlive its view.
inline bool RunRecalcToEnd(IProgressView& view, TDbConnection& connection, const QString& producerId,
                           std::function<void()> closeProgress = [] {})
{
    QPointer<TReplaceRecalcThread> thread = new TReplaceRecalcThread;
    QEventLoop loop;
    bool ended = false;
    QObject::connect(thread.data(), &TReplaceRecalcThread::Ended, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    thread->Start(view, connection, producerId, std::move(closeProgress));
    loop.exec();
    const QDeadlineTimer deadline(10000);
    while (ended && !thread.isNull() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return ended && thread.isNull();
}

}  // namespace velmar::test
