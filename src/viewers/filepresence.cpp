/*
 * Checks whether files exist in a detached thread, which shares a TRound with this object under
 * its mutex. Finish runs either from the deadline timer or from the thread's queued call once
 * every path has been checked. It counts each path not found present as missing, cancels the round
 * and emits Checked once. A new Check cancels the previous round's thread, and a queued call from
 * an old round is ignored.
 */
#include "viewers/filepresence.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>

#include <thread>

namespace velmar {

struct TFilePresence::TRound {
    QStringList paths;
    QMutex mutex;
    QSet<QString> present;  // answered and there
    QSet<QString> done;     // answered
    bool cancelled = false;
};

TFilePresence::TFilePresence(QObject* parent) : QObject(parent)
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &TFilePresence::Finish);
}

TFilePresence::~TFilePresence()
{
    // This only tells the thread to stop. The round lives on through the thread's own shared
    // pointer.
    if (round_) {
        QMutexLocker lock(&round_->mutex);
        round_->cancelled = true;
    }
}

void TFilePresence::Check(const QStringList& paths, int timeoutMs)
{
    if (round_) {
        QMutexLocker lock(&round_->mutex);
        round_->cancelled = true;
    }
    answered_ = false;
    missing_.clear();
    auto round = std::make_shared<TRound>();
    round->paths = paths;
    round_ = round;
    QPointer<TFilePresence> self(this);
    // Detached: a check stuck on a dead mount must hold up neither the window nor the
    // program's end.
    std::thread([round, self] {
        for (const QString& path : round->paths) {
            {
                QMutexLocker lock(&round->mutex);
                if (round->cancelled)
                    return;
            }
            // A blank path counts as missing without touching the file system. The exists call
            // runs outside the lock because it may block.
            const bool there = !path.trimmed().isEmpty() && QFileInfo::exists(path.trimmed());
            QMutexLocker lock(&round->mutex);
            if (there)
                round->present.insert(path);
            round->done.insert(path);
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [self, round] {
                // self is null once the object is gone, and a round replaced by a later Check must
                // not end the current one.
                if (self && self->round_ == round)
                    self->Finish();
            },
            Qt::QueuedConnection);
    }).detach();
    deadline_.start(timeoutMs);
}

void TFilePresence::Finish()
{
    deadline_.stop();
    if (!round_ || answered_)
        return;
    {
        QMutexLocker lock(&round_->mutex);
        for (const QString& path : round_->paths) {
            if (!round_->present.contains(path))
                missing_.insert(path);
        }
        round_->cancelled = true;
    }
    answered_ = true;
    Q_EMIT Checked();
}

}  // namespace velmar
