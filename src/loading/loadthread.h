#pragma once

#include "columns/headersignature.h"
#include "loading/loadfigures.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

namespace velmar {

class INewProducersMerge;
class IProgressView;
class TBulkBatch;
class TDbConnection;
class TInsertDataThread;
class TInsertQueue;
class TListData;
class TSelCol;
class TSessionHelper;
class TSourceCursor;
class TSourceReader;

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
    // from insertConnectionString. producersMerge: the producer merge of operation kind 2;
    // none when nobody can choose the producers.
    void Run(IProgressView& view, TListData& loader, TSessionHelper& session, TDbConnection& connection,
             const QString& insertConnectionString, INewProducersMerge* producersMerge = nullptr);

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

    // What the list keeps of its file's header once the load is saved: the signature to
    // store (the first one of a list, or one whose columns moved), the mapping it moved to,
    // and the moves in words.
    struct THeaderUpdate {
        bool save = false;
        THeaderSignature signature;
        QHash<QString, QString> fileColumns;  // field -> file column; empty when nothing moved
        int skipRows = 0;
        QStringList moves;
    };
    const THeaderUpdate& HeaderUpdate() const { return headerUpdate_; }
    // What the load changed, counted before the save question; the guard's verdict in it.
    const TLoadFigures& Figures() const { return figures_; }
    // The file was refused because its header no longer matches the mapping.
    bool HeaderRefused() const { return headerRefused_; }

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
    // Takes the operator's cancel into account; true once the thread is to stop.
    bool CancelSeen();
    // The text with the working copy's path replaced by the operator's file.
    QString OperatorsFile(QString text) const;

    // Ties the session to the file just copied; a session resumed for another state of
    // the file starts over.
    void KeepToTheFile();
    // Whether the work table holds no row of the file (the session can go with it).
    bool NothingStored();
    // The file's header against the list's signature: moved columns and a moved header
    // row are followed for this load; a file that no longer matches is refused (TSourceError)
    // before a row is stored.
    void CompareHeaderSignature();
    void PrepareWorkTable();
    void Read(TSourceCursor& cursor);
    // Whether this load fills the work table through bulkFile_ (set here); logs a refusal.
    bool PrepareBulkUpload(const TBulkBatch& bulk);
    void StopInserter();
    void CheckStored();
    void CheckColumns();
    void CheckPrices();
    bool AskToContinue(const QString& message);
    void RunServerOperations();
    void CountFigures();

    IProgressView* view_ = nullptr;
    TListData* loader_ = nullptr;
    TSessionHelper* session_ = nullptr;
    TDbConnection* connection_ = nullptr;
    QString insertConnectionString_;
    QString bulkFile_;
    INewProducersMerge* producersMerge_ = nullptr;

    std::unique_ptr<TSourceReader> reader_;
    std::unique_ptr<TInsertQueue> queue_;
    std::unique_ptr<TInsertDataThread> inserter_;

    std::atomic<bool> terminated_{false};
    bool errorFlag_ = false;
    QString errorText_;
    QString positionLine_;
    THeaderUpdate headerUpdate_;
    bool headerRefused_ = false;
    TLoadFigures figures_;
    QHash<const TSelCol*, qint64> skippedBy_;  // rows passed over, by the column whose cell was empty
    qint64 rowsInFile_ = -1;
    qint64 rowCounter_ = 0;
    qint64 total_ = 0;
    QString stageText_;
    bool barMode_ = false;
    QElapsedTimer lastShown_;
};

}  // namespace velmar
