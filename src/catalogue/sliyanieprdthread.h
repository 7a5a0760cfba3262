#pragma once

#include "catalogue/pairofproducers.h"

#include <QString>
#include <QThread>

#include <functional>

namespace velmar {

class IProgressView;
class TDbConnection;

// The interactive producer merge: every pair in one transaction on the session's
// connection, which the operator commits or rolls back at the end. It runs one priority
// step below normal while the keep-alive is off; its end handler runs in the thread that
// started it, reports the outcome and deletes the thread.
class TSliyaniePrdThread : public QThread {
    Q_OBJECT
public:
    explicit TSliyaniePrdThread(QObject* parent = nullptr);

    // Switches the keep-alive off and starts the run. progress and connection must outlive
    // the thread; closeProgress, called by the end handler, closes the progress window
    // (and may destroy it).
    void Start(IProgressView& progress, TDbConnection& connection, TPairOfProducersList pairs,
               std::function<void()> closeProgress);

    // For MergeProducerPair, in the worker.
    bool CancelRequested() const;
    void SetStageCount(int count) { stageCount_ = count; }
    void SetMergeStage(const QString& text, int number);
    void SetError(const QString& text);

    const QString& ErrorText() const { return errorText_; }
    bool ErrorFlag() const { return errorFlag_; }

Q_SIGNALS:
    // The end handler has reported the outcome; the thread is deleted next.
    void Ended();

protected:
    void run() override;

private:
    void RunPairs();
    void CloseTransaction();
    void ShowProgress();
    void EndHandler();

    IProgressView* progress_ = nullptr;
    TDbConnection* connection_ = nullptr;
    TPairOfProducersList pairs_;
    std::function<void()> closeProgress_;
    QString errorText_;
    bool errorFlag_ = false;
    int stageNumber_ = 0;
    int stageCount_ = 0;
    QString stageText_;
    const TPairOfProducers* currentPair_ = nullptr;
    QString pairText_;
    qsizetype pairIndex_ = 0;
    qsizetype pairTotal_ = 0;
};

}  // namespace velmar
