#pragma once

#include "columns/listrecord.h"
#include "loading/loadfigures.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmar {

class IProgressView;
class INewProducersMerge;
class TDbSession;
class TFileData;
class TListData;
class TPricelistLoadThread;
class TSessionHelper;

// What the load job needs to know of a list kind.
struct TListKind {
    QString table;    // the list table, "detaillist", ...
    QString caption;  // the progress caption, "Загрузка номенклатуры", ...
    // Subject to the update-only minutes of an unattended run.
    bool updateOnly = true;
    // One row of display fields that the list record's constants need (PRD_NAME, ...),
    // read beside the record; empty when there are none.
    std::function<QString(const TDbSession& session, int listId)> extraSelect;
    std::function<std::unique_ptr<TListData>(TListRecord* record, std::unique_ptr<TFileData> file)> create;
    // The caption of one list, for a kind whose caption names more than the kind (from
    // the record and its extra fields); the fixed caption serves when it is not set.
    std::function<QString(const TListRecord& record)> captionOf = nullptr;
};

// What the progress view of a load shows from its start.
struct TLoadTitles {
    QString caption;
    QString listName;
    QString fileName;   // without directory
    QString tableName;  // the table's display name
};

// What the question after a successful load shows, and of which list.
struct TAfterLoadQuestion {
    QString text;
    QString positions;  // "Позиций в файле/в базе/новых: ..." when counted, else empty
    bool unattended = false;
    QString listTable;
    int listId = 0;
    TLoadFigures figures;  // what the load changed; figures.held: why the guard holds it
};

// The server time of the last load start ("select NOW() + 0"), kept for the whole run.
QString& StartTimeStamp();

// "'" + time as "yyyy-MM-dd hh:mm:ss" + "'".
QString FormatSqlDateTime(const QDateTime& time);
// The file's last-write time as the file system keeps it (UTC), or the current local
// time when the file cannot be read. Both come back as wall-clock values in a UTC
// QDateTime, the way `loaded_file_date` stores them.
QDateTime GetFileWriteTime(const QString& path);

// What the search for interrupted sessions does with one it found.
enum class TResumeChoice {
    Ask,      // the resume question decides
    Leave,    // left for its own load
    Discard,  // closed without a question
};
// The first interrupted session of this user that the operator wants resumed (asked with
// the resume question, which when unanswered resumes after one attempt and drops after
// more), taken over; nullptr when none is left. Sessions whose list or stored rows are gone
// are discarded on the way.
std::unique_ptr<TSessionHelper> AskResumeInterrupted(TDbSession& session,
                                                     const std::function<TResumeChoice(const TSessionHelper&)>& choose);

// An interrupted upload session of this list, taken over for a resume, decided as an
// unanswered resume question decides (resumed after one attempt, dropped after more);
// sessions of other lists are left for their own loads. nullptr when there is none.
std::unique_ptr<TSessionHelper> ResumeInterruptedSession(TDbSession& session, const QString& listTable,
                                                         int listId);

// One load of one list, from the command to its recorded outcome: builds the loader,
// creates or resumes the upload session, runs the load thread and, when it has ended,
// commits or rolls back, writes the outcome into the list record and the upload log and
// destroys the session. Lives in the main thread, whose event loop must run while the
// load does; the questions go through the operator prompts.
class TLoadJob : public QObject {
    Q_OBJECT
public:
    enum class TOutcome {
        Running,    // not ended yet
        Declined,   // the operator did not confirm the start
        Skipped,    // the file has not changed enough for the update-only minutes
        Loaded,     // committed
        Cancelled,  // rolled back at the operator's word or by a check
        Failed,     // rolled back after an error
    };

    using TProgressViewFactory = std::function<std::unique_ptr<IProgressView>(const TLoadTitles&)>;

    TLoadJob(TDbSession& session, TListKind kind, int listId, TProgressViewFactory createView,
             QObject* parent = nullptr);
    ~TLoadJob() override;

    // The merge of the producers the load created; none when nobody can choose them.
    void SetProducersMerge(INewProducersMerge* merge) { producersMerge_ = merge; }
    // The question after a successful load: true saves. Without one the operator prompts ask.
    // One of a batch (a provider's price lists, one after the other): saved without the
    // after-load question.
    void SetBatch(bool batch) { batch_ = batch; }
    void SetSaveConfirmer(std::function<bool(const TAfterLoadQuestion&)> confirmer)
    {
        confirmer_ = std::move(confirmer);
    }
    // A session found interrupted: the load continues it instead of starting a new one.
    void SetResumedSession(std::unique_ptr<TSessionHelper> session);
    // Whether the operator is asked before the load starts; lists loaded one after another
    // from the deliveries page are not asked about.
    void SetAskToStart(bool ask) { askToStart_ = ask; }

    // Starts the load ("Загрузить"). Finished() follows in every case, also when the load
    // does not start.
    void Execute();
    // Runs the event loop until Finished() or until the loop is told to quit; true when
    // the job has finished.
    bool WaitFinished();
    // The caption of the question after a successful load (save or cancel).
    static QString AfterLoadCaption() { return QStringLiteral("Завершение загрузки"); }
    // The operator's (or a signal's) cancel, at whatever stage the load is: it ends in
    // order and rolls back. Main thread.
    void Cancel();

    TOutcome Outcome() const { return outcome_; }
    // The error or cancel text recorded for the load; empty after a successful one.
    const QString& Message() const { return message_; }
    // What the load changed, counted before the save question (kept after the load ended).
    const TLoadFigures& Figures() const { return figures_; }
    // The file was refused for a changed header and the operator asked for the mapping dialog.
    bool MappingAsked() const { return mappingAsked_; }
    // The connection to the database was found lost when the load ended.
    bool ConnectionLost() const { return connectionLost_; }
    // Source rows of the file; -1 when not counted.
    qint64 Rows() const { return rows_; }
    qint64 DurationMs() const { return durationMs_; }
    // The progress view of the running load; nullptr before and after.
    IProgressView* ProgressView() const { return view_.get(); }

Q_SIGNALS:
    void Finished();

private:
    void Start();
    bool AskToStart();
    bool IsUnchanged(const TFileData& file) const;
    void OnLoadFinished();
    bool ConfirmSave();
    // "col_price_prov = 'F5', ..., skipstr_num = 3, " when the load followed moved columns.
    QString FollowedMapping() const;
    // Keeps the file's header for the next load to compare with (the list's first one, or
    // the one its columns moved to); a failure is logged, the load stays saved.
    void SaveHeaderSignatureOfTheLoad();
    void EnsureConnection();
    void WriteListRecord(const QString& first, const QString& second);
    void DiscardSupersededSessions();
    void End(TOutcome outcome);
    bool Unattended() const;

    TDbSession& session_;
    TListKind kind_;
    int listId_;
    bool askToStart_ = true;
    TProgressViewFactory createView_;
    INewProducersMerge* producersMerge_ = nullptr;
    std::function<bool(const TAfterLoadQuestion&)> confirmer_;

    TListRecord record_;
    std::unique_ptr<TListData> loader_;
    std::unique_ptr<IProgressView> view_;
    std::unique_ptr<TSessionHelper> upload_;
    std::unique_ptr<TPricelistLoadThread> thread_;
    QElapsedTimer started_;

    bool cancelled_ = false;
    bool connectionLost_ = false;
    bool mappingAsked_ = false;
    TLoadFigures figures_;
    bool held_ = false;  // the guard held the load and nobody was there to save it
    TOutcome outcome_ = TOutcome::Running;
    QString message_;
    qint64 rows_ = -1;
    qint64 durationMs_ = 0;
    bool batch_ = false;
};

}  // namespace velmar
