#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

namespace velmar {

class IProgressView;
class TDbConnection;
class TInsertDataThread;
class TInsertQueue;
class TListData;
class TSessionHelper;
class TSourceCursor;
class TSourceReader;

// The interactive producer merge inside a load (server operation kind 2): the producers
// the load has just created are offered for merging with known ones on the progress
// view's merge page. Both calls come from the load thread while it waits; an
// implementation with windows runs them in the main thread.
class ILoadProducerMerge {
public:
    virtual ~ILoadProducerMerge() = default;
    // Fills the merge page; false when there is nothing to merge.
    virtual bool FillMergeLists(TDbConnection& connection) = 0;
    // Merges the pairs the operator kept checked.
    virtual void MergeChosenPairs(TDbConnection& connection) = 0;
};

// Carries one load from the supplier file to the end of the server-side merge: reads and
// cleans the rows, feeds the inserter, runs the checks, opens the transaction on the main
// connection and executes the loader's server operations in it. It neither commits nor
// rolls back: the load job does that once the thread has ended (finished() is emitted).
// Every failure ends as ErrorText plus ErrorFlag; a cancel sets no error flag.
class TPricelistLoadThread : public QThread {
    Q_OBJECT
public:
    explicit TPricelistLoadThread(QObject* parent = nullptr);
    ~TPricelistLoadThread() override;

    // Stores the references (none owned; all outlive the thread) and starts the thread.
    // The main connection is used by this thread until it ends; the inserter opens its own
    // from insertConnectionString. merge may be null: nothing to merge then.
    void Run(IProgressView& view, TListData& loader, TSessionHelper& session, TDbConnection& connection,
             const QString& insertConnectionString, ILoadProducerMerge* merge = nullptr);

    // Asks the thread to stop at its next check; it still closes the file.
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }

    // Read after the thread has ended.
    bool ErrorFlag() const { return errorFlag_; }
    const QString& ErrorText() const { return errorText_; }
    // "Позиций в файле/в базе/новых: ..." when the price list counted its positions.
    const QString& PositionLine() const { return positionLine_; }
    // Source rows counted in the file; -1 until counted.
    qint64 Total() const { return rowsInFile_; }

protected:
    void run() override;

private:
    void Abort(const QString& text);
    void ShowStage(const QString& text, bool barMode);
    void ShowStage();
    void ShowStageThrottled();
    bool Unattended() const;
    // Polls until the thread is terminated or the operator has answered the page.
    void WaitForOperator();

    void Upload();
    void Read(TSourceCursor& cursor);
    void StopInserter();
    void CheckColumns();
    void CheckPrices();
    bool AskToContinue(const QString& message);
    void RunServerOperations();
    void MergeProducers(TDbConnection& connection);

    IProgressView* view_ = nullptr;
    TListData* loader_ = nullptr;
    TSessionHelper* session_ = nullptr;
    TDbConnection* connection_ = nullptr;
    QString insertConnectionString_;
    ILoadProducerMerge* merge_ = nullptr;

    std::unique_ptr<TSourceReader> reader_;
    std::unique_ptr<TInsertQueue> queue_;
    std::unique_ptr<TInsertDataThread> inserter_;

    std::atomic<bool> terminated_{false};
    bool errorFlag_ = false;
    QString errorText_;
    QString positionLine_;
    qint64 rowsInFile_ = -1;
    qint64 rowCounter_ = 0;
    qint64 total_ = 0;
    QString stageText_;
    bool barMode_ = false;
    QElapsedTimer lastShown_;
};

}  // namespace velmar
