/*
 * Runs the interactive producer merge on a worker thread. Start stores the progress view, the
 * connection, the pairs and the close callback, then starts the worker. run takes the connection
 * and the merge lock, and RunPairs merges every pair inside one transaction with autocommit off.
 * MergeProducerPair reports back through CancelRequested, SetStageCount, SetMergeStage and
 * SetError. The operator's answer decides between commit and rollback, and CloseTransaction
 * settles whatever is still open. errorText_ and errorFlag_ are written by the worker and read by
 * EndHandler once finished arrives in the starting thread.
 */
#include "catalogue/sliyanieprdthread.h"

#include "base/operatorprompts.h"
#include "catalogue/producermerge.h"
#include "catalogue/producermergelock.h"
#include "db/dbconnection.h"
#include "db/dbsession.h"
#include "loading/progressview.h"

#include <optional>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

// The exception's text, read as UTF-8.
QString MessageOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

}  // namespace

TSliyaniePrdThread::TSliyaniePrdThread(QObject* parent) : QThread(parent)
{
    // finished comes from the worker; the handler runs in this object's thread.
    connect(this, &QThread::finished, this, &TSliyaniePrdThread::EndHandler);
}

// Every member is set before start(), so the worker reads them only after they are complete; the
// pair list is moved in.
void TSliyaniePrdThread::Start(IProgressView& progress, TDbConnection& connection,
                               TPairOfProducersList pairs, std::function<void()> closeProgress)
{
    progress_ = &progress;
    connection_ = &connection;
    pairs_ = std::move(pairs);
    closeProgress_ = std::move(closeProgress);
    // Nothing else may use the connection while the worker has it.
    DbSession().SetKeepAlive(false, true);
    start(QThread::LowPriority);
}

// Only valid after Start, since progress_ is dereferenced without a check.
bool TSliyaniePrdThread::CancelRequested() const
{
    return progress_->CancelRequested;
}

// Stores the stage and redraws the whole progress view, so the bar shows this number against the
// count from SetStageCount.
void TSliyaniePrdThread::SetMergeStage(const QString& text, int number)
{
    stageText_ = text;
    stageNumber_ = number;
    ShowProgress();
}

// Replaces any earlier text; the flag stays set, so CloseTransaction rolls back and EndHandler
// shows the error box.
void TSliyaniePrdThread::SetError(const QString& text)
{
    errorText_ = text;
    errorFlag_ = true;
}

void TSliyaniePrdThread::run()
{
    // Without Start, or when interrupted before it runs, the worker does nothing; finished still
    // fires, and EndHandler reports neither an error nor a cancel.
    if (!progress_ || !connection_ || isInterruptionRequested())
        return;
    TDbConnection::TWorkerUse use(*connection_);
    // Held until the transaction is settled, so that a second copy is told at once
    // instead of meeting this one's rows half-way through.
    std::optional<TProducerMergeLock> lock;
    try {
        // If the lock cannot be taken, the error is recorded and no transaction is opened.
        lock.emplace(*connection_);
    } catch (const std::exception& e) {
        SetError(MessageOf(e));
        return;
    }
    // The lock was declared after use, so it is destroyed first: it is released once RunPairs has
    // settled the transaction and restored autocommit.
    RunPairs();
}

void TSliyaniePrdThread::RunPairs()
{
    pairTotal_ = pairs_.Count();
    try {
        // With autocommit off, each merge statement stays inside the transaction until the
        // operator chooses.
        connection_->Execute(u"SET AUTOCOMMIT=0"_s);
        connection_->BeginTransaction();
    } catch (const std::exception& e) {
        SetError(u"Не могу начать транзакцию!\nОШИБКА:"_s + MessageOf(e));
        return;
    }

    // With 3 pairs, the stage line reads "Обработка пары 1 из 3", then "2 из 3" and "3 из 3".
    for (pairIndex_ = 0; pairIndex_ < pairTotal_; ++pairIndex_) {
        pairText_ = u"Обработка пары "_s + QString::number(pairIndex_ + 1) + u" из "_s +
                    QString::number(pairTotal_);
        currentPair_ = &pairs_.Item(pairIndex_);
        ShowProgress();
        // A cancel stops before the current pair is merged; the pairs already merged remain in the
        // open transaction for the prompt below.
        if (progress_->CancelRequested)
            break;
        // After an interruption request the loop still walks the remaining pairs, updating the
        // text but merging none.
        if (isInterruptionRequested())
            continue;
        // A false result stops the loop, so later pairs are never attempted.
        if (!MergeProducerPair(*currentPair_, *connection_, false, this))
            break;
    }

    // Whatever happened, the operator decides about what did succeed.
    const int answer = OperatorPrompts().MessageBox(
        u"Подтвердите завершение транзакции, чтобы изменения вступили в силу!"_s, u"Внимание!"_s,
        mb::OkCancel, 0);
    try {
        if (answer == id::Ok)
            connection_->Commit();
        else
            connection_->Rollback();
    } catch (const std::exception&) {
        // The transaction is still open: CloseTransaction settles it and says why.
    }
    ShowProgress();
    // Acts only if the commit or rollback above threw and left the transaction open.
    CloseTransaction();
    try {
        // Autocommit is restored even after a failure; a failure here is appended to any earlier
        // error rather than replacing it.
        connection_->Execute(u"SET AUTOCOMMIT=1"_s);
    } catch (const std::exception& e) {
        errorText_ += u"\n\nНе могу включить режим автосохранения!\nОШИБКА: "_s + MessageOf(e);
        errorFlag_ = true;
    }
}

void TSliyaniePrdThread::CloseTransaction()
{
    if (!connection_->InTransaction())
        return;
    // An error or a cancel means rollback; otherwise the transaction is committed.
    if (errorFlag_ || progress_->CancelRequested) {
        try {
            connection_->Rollback();
        } catch (const std::exception& e) {
            // When there was no earlier error the text starts fresh, so only the rollback failure
            // is shown.
            if (!errorFlag_)
                errorText_.clear();
            errorText_ += u"\n\nНе могу отменить транзакцию!\n"_s + MessageOf(e);
            errorFlag_ = true;
        }
        return;
    }
    try {
        connection_->Commit();
    } catch (const std::exception& e) {
        errorText_ += u"\n\nНе могу сохранить транзакцию!\nДанные не загружены!\nОШИБКА: "_s + MessageOf(e);
        errorFlag_ = true;
        // After a failed commit, a rollback is attempted so the connection does not stay inside
        // the transaction.
        try {
            connection_->Rollback();
        } catch (const std::exception&) {
            // Already reported as not saved.
        }
    }
}

void TSliyaniePrdThread::ShowProgress()
{
    progress_->ShowMainPage();
    progress_->SetProgress(stageCount_, stageNumber_);
    progress_->ShowProgressBar(true);
    progress_->SetStage(stageText_);
    // The pair lines appear only once the loop has chosen a pair; before that, only the stage and
    // the bar are updated.
    if (currentPair_) {
        progress_->SetTableName(pairText_);
        progress_->SetPricelistName(u"Производитель: "_s + currentPair_->DisplayText());
    }
}

void TSliyaniePrdThread::EndHandler()
{
    // Makes sure run has fully returned before its results are read.
    wait();
    // Read before closeProgress, which may destroy the progress window.
    const bool cancelled = progress_ && progress_->CancelRequested;
    if (closeProgress_)
        closeProgress_();
    // A connection lost during the merge is noticed now; the reconnect is offered below,
    // after the outcome.
    DbSession().SetKeepAlive(true, false);
    DbSession().KeepAlive().Idle();
    // An error takes precedence over a cancel; a clean commit shows no box here.
    if (errorFlag_)
        ShowErrorBox(u"Ошибка! "_s, u"Ошибка при выполнении слияния!\n"_s + errorText_ + u"\nОперация отменена!"_s);
    else if (cancelled)
        OperatorPrompts().MessageBox(u"Операция отменена."_s, u"Уведомление"_s, mb::IconInformation, 0);
    pairs_.Clear();
    TKeepAlive& keepAlive = DbSession().KeepAlive();
    // The reconnect is offered only if the connection was lost and a handler is set.
    if (keepAlive.ConnectionLost && keepAlive.OfferReconnect)
        keepAlive.OfferReconnect();
    DbSession().SetKeepAlive(true, true);
    // Ended is emitted before deleteLater, so receivers still see a live object; it is deleted
    // later by the event loop.
    Q_EMIT Ended();
    deleteLater();
}

}  // namespace velmar
