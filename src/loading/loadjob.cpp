/*
 * Runs one load of one list and records how it ended, and finds interrupted upload sessions that
 * can be resumed. Execute calls Start, which reads the list record and its data file, builds the
 * loader, the progress view and the upload session, then hands them and the session's connection
 * to the load thread. Keep-alive is off while the thread works. When the thread finishes,
 * OnLoadFinished commits or rolls back. It writes the outcome into the list record and the upload
 * log, releases the objects and restores keep-alive. End then queues Finished. Every path,
 * including a decline, a skip or an exception in Start, ends in End.
 */
#include "loading/loadjob.h"

#include "base/appglobals.h"
#include "base/applog.h"
#include "base/config.h"
#include "base/operatorprompts.h"
#include "base/runcontext.h"
#include "base/version.h"
#include "columns/headersignature.h"
#include "columns/mappingcomplete.h"
#include "columns/selcol.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "loading/listdata.h"
#include "loading/loadthread.h"
#include "loading/progressview.h"
#include "loading/sessionhelper.h"
#include "loading/uploadslogger.h"
#include "sources/filedata.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace velmar {

namespace {

// An unanswered resume question closes itself after this long.
constexpr int ResumeQuestionMs = 20000;
// The after-load confirmation of an unattended run closes itself with OK after this long.
constexpr int UnattendedSaveMs = 1000;

// Names the nomenclature update mode for the start question. Only 1 and 2 have their own words;
// any other value reads as "все".
QString UpdateModeName(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("только известные");
    case 2:
        return QStringLiteral("только новые");
    default:
        return QStringLiteral("все");
    }
}

// A statement as the error box quotes it: double quotes escaped, an empty one as a blank.
QString QuotedStatement(const QString& sql)
{
    if (sql.isEmpty())
        return QStringLiteral(" ");
    QString text = sql;
    // Replaces on a copy, so the caller's statement is untouched; a"b becomes a\"b.
    return text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
}

// Looks for the table upload_session_<id> in the current schema, for example upload_session_42 for
// session 42. A query that gives no value yields an empty string, which is not "0", so the table
// then counts as existing.
bool WorkTableExists(TDbConnection& connection, int sessionId)
{
    return connection
               .QueryValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                          "DATABASE() AND TABLE_NAME = 'upload_session_") +
                           QString::number(sessionId) + QLatin1Char('\''))
               .value_or(QString()) != QLatin1String("0");
}

// Work tables whose session row is gone (a crash between the row's delete and the
// table's drop) belong to no load and are never resumed.
void DropAbandonedWorkTables(TDbConnection& connection)
{
    // Session ids are kept as text because they are compared with the text that follows the
    // table-name prefix.
    QSet<QString> sessions;
    for (TDbQuery q = connection.Query(QStringLiteral("SELECT id FROM upload_sessions")); q.Next();)
        sessions.insert(q.Text(0));
    QStringList abandoned;
    // The backslashes make the underscores literal, so LIKE matches only names that begin with
    // upload_session_ and not any single character in their place.
    for (TDbQuery q = connection.Query(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                                                      "TABLE_SCHEMA = DATABASE() AND TABLE_NAME LIKE "
                                                      "'upload\\_session\\_%'"));
         q.Next();) {
        const QString table = q.Text(0);
        // Strips the prefix: upload_session_17 gives "17".
        const QString id = table.mid(int(qstrlen("upload_session_")));
        bool number = false;
        id.toInt(&number);
        // A suffix that is not a number, such as upload_session_old, is left alone, as is every
        // table whose id still has a session row.
        if (number && !sessions.contains(id))
            abandoned << table;
    }
    // The drops run only after the listing query has been read through.
    for (const QString& table : std::as_const(abandoned)) {
        WriteAppLog(QStringLiteral("Удаление брошенной временной таблицы"), table);
        connection.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);
    }
}

}  // namespace

// One function-local string shared by every caller; Start overwrites it at each load start.
QString& StartTimeStamp()
{
    static QString stamp;
    return stamp;
}

QString FormatSqlDateTime(const QDateTime& time)
{
    return QLatin1Char('\'') + time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\'');
}

QDateTime GetFileWriteTime(const QString& path)
{
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &info) != 0) {
        const QDateTime now = QDateTime::currentDateTime();
        return QDateTime(now.date(), now.time(), Qt::UTC);
    }
    // Only whole seconds of st_mtim are kept, so a later comparison with loaded_file_date works in
    // whole seconds.
    return QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC);
}

std::unique_ptr<TSessionHelper> AskResumeInterrupted(TDbSession& session,
                                                     const std::function<TResumeChoice(const TSessionHelper&)>& choose)
{
    TDbConnection& connection = session.Connection();
    // Orphaned work tables are cleared before the search, so a session is never matched with one
    // of them.
    DropAbandonedWorkTables(connection);
    // Sessions left alone stay taken until the search ends, so that it moves past them.
    std::vector<std::unique_ptr<TSessionHelper>> others;
    // FindInterrupted takes over each session it returns. Sessions kept in others stay taken until
    // this function returns, so every later call returns a different one.
    while (std::unique_ptr<TSessionHelper> found = TSessionHelper::FindInterrupted(connection, session.DBUsername)) {
        // A session whose stored rows are gone (its work table dropped by hand, or a crash
        // between the row's delete and the table's drop) would skip rows nobody stored.
        if (!found->ListExists() || (found->Loaded() > 0 && !WorkTableExists(connection, found->Id()))) {
            found->CloseSession();
            continue;
        }
        // Rows of another state of the file are not offered: the load reads the file anew.
        const QString fileName = found->DataFileName();
        // Reads the file as it is now, without an update flag, only to get its identity for
        // MayResumeWith.
        const TFileIdentity file = TFileData(fileName, QVariant()).CurrentFile();
        if (!found->MayResumeWith(file)) {
            found->LogChangedFile(fileName, file);
            found->CloseSession();
            continue;
        }
        const TResumeChoice choice = choose(*found);
        if (choice == TResumeChoice::Leave) {
            others.push_back(std::move(found));
            continue;
        }
        if (choice == TResumeChoice::Discard) {
            found->CloseSession();
            continue;
        }
        const int answer = OperatorPrompts().MessageBox(
            QStringLiteral("Была прервана загрузка: ") + found->Describe() + QStringLiteral("\nВозобновить?"),
            QStringLiteral("Внимание!"), mb::YesNo | mb::IconWarning, ResumeQuestionMs);
        // A question that times out resumes only a first attempt. For example, a session with
        // Attempts() of 2 is closed when nobody answers within 20 s, while one with 1 is resumed.
        const bool resume = answer == id::TimedOut ? found->Attempts() <= 1 : answer == id::Yes;
        if (resume)
            return found;
        found->CloseSession();
    }
    return nullptr;
}

std::unique_ptr<TSessionHelper> ResumeInterruptedSession(TDbSession& session, const QString& listTable, int listId)
{
    // Sessions of other lists are left for their own loads and never discarded here; this list's
    // session still goes through the resume question.
    return AskResumeInterrupted(session, [&](const TSessionHelper& found) {
        return found.TableName() == listTable && found.ListId() == listId ? TResumeChoice::Ask : TResumeChoice::Leave;
    });
}

TLoadJob::TLoadJob(TDbSession& session, TListKind kind, int listId, TProgressViewFactory createView,
                   QObject* parent)
    : QObject(parent), session_(session), kind_(std::move(kind)), listId_(listId), createView_(std::move(createView))
{
}

// Terminate and then wait, so the thread has stopped before the members it was handed are
// destroyed.
TLoadJob::~TLoadJob()
{
    // A job destroyed while its load runs still waits for it: the thread borrows its objects.
    if (thread_) {
        thread_->Terminate();
        thread_->wait();
    }
}

void TLoadJob::SetResumedSession(std::unique_ptr<TSessionHelper> session)
{
    // Must be called before Execute; Start creates a new session only when none is set here.
    upload_ = std::move(session);
}

bool TLoadJob::Unattended() const
{
    // A job counts as unattended only while an automation run is in progress; no automation
    // context means attended.
    const TRunContext* automation = App().automation.get();
    return automation && automation->runInProgress;
}

// End sets outcome_ before it queues Finished, so a finished job returns at once without running a
// loop. It returns false when the loop quit for another reason while the load still runs.
bool TLoadJob::WaitFinished()
{
    if (outcome_ == TOutcome::Running) {
        QEventLoop loop;
        connect(this, &TLoadJob::Finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return outcome_ != TOutcome::Running;
}

void TLoadJob::Cancel()
{
    // cancelled_ is read again in OnLoadFinished. The view's flag is set only when a view exists,
    // which is between Start and the end of the load.
    cancelled_ = true;
    if (view_)
        view_->CancelRequested = true;
}

// Any exception thrown by Start ends here. The owned objects are released thread first, then
// session, view and loader. Keep-alive is restored and the job ends as Failed without writing the
// list record.
void TLoadJob::Execute()
{
    try {
        Start();
    } catch (const std::exception& e) {
        message_ = ErrorText(e);
        const TRunContext* automation = App().automation.get();
        ShowErrorBox(QStringLiteral("Ошибка при выполнении загрузки"), message_,
                     automation && automation->automaticConfirmation);
        thread_.reset();
        upload_.reset();
        view_.reset();
        loader_.reset();
        session_.SetKeepAlive(true, true);
        End(TOutcome::Failed);
    }
}

bool TLoadJob::AskToStart()
{
    // No question in an unattended run or for jobs that were told not to ask; both count as a yes.
    if (Unattended() || !askToStart_)
        return true;
    const int answer = OperatorPrompts().MessageBox(
        QStringLiteral("Произвести загрузку данных?\n\nПроцесс может занять длительное время и ограничит доступ к "
                       "веб-ресурсу.\n\nРежим обновления Номенклатуры: ") +
            UpdateModeName(Config().DetaliUpdateMode) + QLatin1Char('\n'),
        QStringLiteral("Внимание"), mb::OkCancel | mb::IconQuestion, 0);
    return answer == id::Ok;
}

// Only update-only kinds in an unattended run with a positive minute limit can be skipped.
// Unattended() being true also guarantees that automation is not null below.
bool TLoadJob::IsUnchanged(const TFileData& file) const
{
    const TRunContext* automation = App().automation.get();
    if (!kind_.updateOnly || !Unattended() || automation->updateOnlyMinutes <= 0)
        return false;
    // A list never loaded has no date: any file counts as changed.
    const QString stored = record_.Text(QStringLiteral("loaded_file_date"));
    if (stored.isEmpty())
        return false;
    QDateTime loadedFileDate = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    loadedFileDate.setTimeSpec(Qt::UTC);
    // The absolute difference in whole minutes. Stored 10:00:00 and a file written at 10:04:59
    // give 299 s, that is 4 minutes; with a limit of 5 the file counts as unchanged and the load
    // is skipped.
    const qint64 minutes = qAbs(loadedFileDate.secsTo(GetFileWriteTime(file.FileName()))) / 60;
    return minutes < automation->updateOnlyMinutes;
}

void TLoadJob::Start()
{
    TConfig& config = Config();
    // Without "all" access the mode is forced to 1 ("только известные") and saved before the start
    // question, so the question shows it.
    if (session_.AccessMode != QLatin1String("all")) {
        config.DetaliUpdateMode = 1;
        config.Save();
    }
    if (!AskToStart()) {
        End(TOutcome::Declined);
        return;
    }

    TDbConnection& connection = session_.Connection();
    const QString idColumn = TListData::GetListIdFieldName(kind_.table);
    record_.Load(connection, kind_.table, idColumn, listId_,
                 kind_.extraSelect ? kind_.extraSelect(session_, listId_) : QString());
    std::unique_ptr<TFileData> file;
    {
        // With no datafile row, or no datafile_id, file stays null and the loader is built without
        // a file. A NULL isupdate becomes an invalid QVariant.
        TDbQuery q = connection.Query(QStringLiteral("SELECT filename, isupdate FROM datafile WHERE datafile_id = ") +
                                      QString::number(record_.Int(QStringLiteral("datafile_id"))));
        if (q.Next())
            file = std::make_unique<TFileData>(q.Text(0), q.IsNull(1) ? QVariant() : QVariant(q.Int(1)));
    }
    if (file && IsUnchanged(*file)) {
        End(TOutcome::Skipped);
        return;
    }

    loader_ = kind_.create(&record_, std::move(file));
    loader_->LoadSettings();
    // An incomplete mapping would store rows that the merge cannot place, while the steps
    // that remove what the file lacks still run.
    if (const TSelCol* missing = loader_->Columns.MissingMandatory())
        throw TError(QStringLiteral("Разметка листа не завершена: не задана обязательная колонка \"") +
                     missing->Caption + QStringLiteral("\"."));
    // Only a load that is not an update of a price list has to pass MappingComplete. Fields the
    // record lacks are handed to it as empty text.
    const bool update = loader_->FileData && loader_->FileData->UpdatesPricelist();
    if (!update && !MappingComplete(kind_.table, [this](const QString& f) {
            return record_.Has(f) ? record_.Text(f) : QString();
        }))
        throw TError(QStringLiteral("Разметка листа не завершена: нужны колонка кода детали и производитель "
                                    "(колонка или постоянный), а для прайс-листа - или колонка артикула "
                                    "поставщика и постоянный поставщик."));
    // A kind with captionOf names each list on its own; other kinds show the fixed caption.
    TLoadTitles titles{kind_.captionOf ? kind_.captionOf(record_) : kind_.caption, record_.Text(QStringLiteral("name")),
                       loader_->FileData ? QFileInfo(loader_->FileData->FileName()).fileName() : QString(),
                       loader_->GetTableDisplayName()};
    view_ = createView_(titles);
    view_->SetPricelistName(titles.listName);
    view_->SetTableName(titles.tableName);
    view_->SetStage(QStringLiteral("Инициализация..."));
    started_.start();
    // The load thread has the connection to itself until the job ends.
    session_.SetKeepAlive(false, false);

    // NOW() + 0 returns the server time in its numeric form; the stamp is empty when the query
    // gives no value.
    StartTimeStamp() = connection.QueryValue(QStringLiteral("select NOW() + 0")).value_or(QString());
    // The session is the loaded list's own. An update's names the update list, not the
    // list it updates: resumed as that price list, its rows would replace the whole list.
    DiscardSupersededSessions();
    // A resumed session set by SetResumedSession is kept. Otherwise a new one is opened for the
    // loader's list table and id (the false form of GetListId).
    if (!upload_)
        upload_ = std::make_unique<TSessionHelper>(connection, session_.DBUsername, loader_->GetListTableName(),
                                                   loader_->GetListId(false));

    thread_ = std::make_unique<TPricelistLoadThread>();
    // The thread object lives in the main thread, so finished reaches OnLoadFinished through this
    // object's event loop and not in the load thread.
    connect(thread_.get(), &QThread::finished, this, &TLoadJob::OnLoadFinished);
    thread_->Run(*view_, *loader_, *upload_, connection, session_.DBConnectionString, producersMerge_);
}

QString TLoadJob::FollowedMapping() const
{
    const TPricelistLoadThread::THeaderUpdate& header = thread_->HeaderUpdate();
    // No file columns reported by the thread means the saved mapping was followed unchanged, so
    // nothing is written.
    if (header.fileColumns.isEmpty())
        return QString();
    QString set;
    for (qsizetype i = 0; i < loader_->Columns.Count(); ++i) {
        const TSelCol* col = loader_->Columns.Item(i);
        // Constant columns and columns the thread did not move keep their stored mapping. The
        // trailing ", " lets the caller go on appending assignments.
        if (!col->UseConstant && header.fileColumns.contains(col->MapField))
            set += SqlIdentifier(col->MapField) + QStringLiteral(" = ") + SqlQuote(header.fileColumns.value(col->MapField)) +
                   QStringLiteral(", ");
    }
    return set + QStringLiteral("skipstr_num = ") + QString::number(header.skipRows) + QStringLiteral(", ");
}

void TLoadJob::SaveHeaderSignatureOfTheLoad()
{
    const TPricelistLoadThread::THeaderUpdate& header = thread_->HeaderUpdate();
    // The thread decides whether the header is worth keeping; when it is not, the stored signature
    // stays as it was.
    if (!header.save)
        return;
    try {
        SaveHeaderSignature(session_.Connection(), loader_->GetListTableName(), loader_->GetListId(false),
                            header.signature);
    } catch (const std::exception& e) {
        // The data is saved; the next load compares with the signature it finds.
        WriteAppLog(QStringLiteral("Не удалось сохранить заголовки файла списка"), ErrorText(e));
    }
}

bool TLoadJob::ConfirmSave()
{
    const QString& held = figures_.held;
    const TRunContext* automation = App().automation.get();
    // Auto-close of the question needs a started and running automation run with automatic
    // confirmation; Unattended() alone needs only the run in progress.
    const bool unattended = automation && automation->runStarted && automation->runInProgress &&
                            automation->automaticConfirmation;
    // Nobody is there to look at a held load: it is not saved.
    if (!held.isEmpty() && (unattended || Unattended())) {
        held_ = true;
        return false;
    }
    // An unheld load is saved without a question when ConfirmPriceLoad is set or the job is one of
    // a batch.
    if (held.isEmpty() && (Config().ConfirmPriceLoad || batch_))
        return true;
    QString text = QStringLiteral(
        "Загрузка прошла успешно.\r\n\r\nЧтобы посмотреть, что загрузилось, нажмите \"Показать\".\r\nДля сохранения "
        "результатов загрузки в базе данных нажмите \"Сохранить\".\r\nДля отмены загрузки нажмите \"Отмена\".");
    // The position line is shown only when the setting asks for it and the loader replaces its own
    // positions.
    const bool counted = Config().ShowPricePosCountDiff && loader_->ReplacesOwnPositions();
    QStringList details;
    if (counted)
        details << thread_->PositionLine();
    if (const QStringList& moves = thread_->HeaderUpdate().moves; !moves.isEmpty())
        details << HeaderMovesText(moves);
    // A confirmer gets the figures and the held reason inside figures_, not as lines in the
    // details text.
    if (confirmer_)
        return confirmer_({text, details.join(QStringLiteral("\r\n\r\n")), unattended, kind_.table, listId_, figures_});
    details << figures_.Lines();
    if (!held.isEmpty())
        details << held;
    text += QStringLiteral("\r\n\r\n") + details.join(QStringLiteral("\r\n\r\n"));
    // A held load makes Cancel the default button. An auto-closing question that times out counts
    // as OK, but a held load never reaches it unattended.
    const int answer = OperatorPrompts().MessageBox(text, AfterLoadCaption(),
                                                    mb::OkCancel | mb::IconInformation | (held.isEmpty() ? 0 : mb::DefButton2),
                                                    unattended ? UnattendedSaveMs : 0);
    return answer == id::Ok || (unattended && answer == id::TimedOut);
}

void TLoadJob::EnsureConnection()
{
    TDbConnection& connection = session_.Connection();
    // SELECT 1 only probes the connection; any error counts as a lost connection.
    try {
        connection.QueryValue(QStringLiteral("SELECT 1"));
        return;
    } catch (const std::exception& e) {
        WriteAppLog(QStringLiteral("Соединение с базой данных потеряно"), ErrorText(e));
        connectionLost_ = true;
    }
    // The server has dropped the transaction with the connection. The outcome still has to
    // reach the list record and the session row, so the session connects again.
    try {
        connection.Open(session_.DBConnectionString);
        connection.Execute(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    } catch (const std::exception& e) {
        // When reconnecting fails the connection is closed, so WriteListRecord sees it closed and
        // writes nothing.
        connection.Close();
        ShowErrorBox(QStringLiteral("Ошибка! "), ErrorText(e));
    }
}

void TLoadJob::WriteListRecord(const QString& first, const QString& second)
{
    TDbConnection& connection = session_.Connection();
    if (!connection.IsOpen())
        return;
    try {
        // The load's transaction has already been committed or rolled back; autocommit makes each
        // record update below take effect on its own.
        connection.Execute(QStringLiteral("SET AUTOCOMMIT=1"));
    } catch (const std::exception& e) {
        ShowErrorBox(QStringLiteral("Ошибка! "),
                     QStringLiteral("Не удалось удалось включить режим автосохранения транзакции!\nПриложение может "
                                    "работать неправильно!\nЖелательно его перезапустить.\n\nОШИБКА: ") +
                         ErrorText(e));
    }
    // Each step reports its own failure and the next step still runs, so the loader's record is
    // refreshed even after a failed update.
    try {
        if (!first.isEmpty())
            connection.Execute(first);
        if (!second.isEmpty())
            connection.Execute(second);
    } catch (const std::exception& e) {
        ShowErrorBox(QStringLiteral("Ошибка! "), QStringLiteral("Не могу обновить запись о листе (таблице)!\n\nОШИБКА: ") +
                                                     ErrorText(e) + QStringLiteral("\n\nПоследний SQL: ") +
                                                     QuotedStatement(first) + QStringLiteral("\n\n") +
                                                     QuotedStatement(second));
    }
    try {
        loader_->RefreshListRecord(connection);
    } catch (const std::exception& e) {
        ShowErrorBox(QStringLiteral("Ошибка! "), ErrorText(e));
    }
}

void TLoadJob::OnLoadFinished()
{
    // finished can arrive just before run() has fully returned; waiting ensures that nothing in
    // the thread still uses the shared objects.
    thread_->wait();
    const QString dateFunction = QStringLiteral("NOW()");
    durationMs_ = started_.elapsed();
    rows_ = thread_->Total();
    // Read before the view goes: the operator may have cancelled during the checks.
    const bool cancelRequested = view_->CancelRequested || cancelled_;
    view_.reset();

    const TRunContext* automation = App().automation.get();
    const bool autoConfirm = automation && automation->automaticConfirmation;
    TDbConnection& connection = session_.Connection();
    const QString table = loader_->GetListTableName();
    const QString where = QStringLiteral(" WHERE ") + loader_->GetListIdFieldName() + QStringLiteral(" = ");
    // Rolls back only when a transaction is open; a failure of the rollback is only logged, so the
    // outcome is still recorded.
    const auto rollback = [&connection] {
        if (!connection.InTransaction())
            return;
        try {
            connection.Rollback();
            // A merge stopped between switching the key checks off and on again leaves them
            // off for the rest of the session.
            connection.Execute(QStringLiteral("set foreign_key_checks = 1"));
        } catch (const std::exception& e) {
            WriteAppLog(QStringLiteral("Ошибка отката транзакции"), ErrorText(e));
        }
    };
    // Clears load_time and stores the comment on the list's own record only (the false form of
    // GetListId).
    const auto failureUpdate = [&](const QString& comment) {
        return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET load_time = NULL, load_comment = ") +
               SqlQuote(comment) + where + QString::number(loader_->GetListId(false));
    };

    QString first;
    QString second;
    TOutcome outcome = TOutcome::Loaded;
    // Copied now, because the thread is destroyed before Figures() is read by the caller.
    figures_ = thread_->Figures();
    const QString& threadError = thread_->ErrorText();
    if (thread_->ErrorFlag()) {
        outcome = TOutcome::Failed;
        rollback();
        message_ = OperatorErrorText(threadError);
        // The mapping question is offered only to an operator who can answer at once; any other
        // failure gets the plain error box.
        if (thread_->HeaderRefused() && !Unattended() && !batch_ && !autoConfirm) {
            // The operator may put the mapping right at once.
            const QString title = QStringLiteral("Ошибка при выполнении загрузки") + VersionLine();
            WriteAppLog(title, message_);
            mappingAsked_ = OperatorPrompts().MessageBox(message_ + QStringLiteral("\n\nОткрыть разметку колонок?"), title,
                                                         mb::YesNo | mb::IconError | mb::SetForeground, 0) == id::Yes;
        } else {
            ShowErrorBox(QStringLiteral("Ошибка при выполнении загрузки"), message_, autoConfirm);
        }
        // The list record keeps the thread's own error text, not the operator form shown in the
        // box.
        first = failureUpdate(threadError);
    } else if (cancelRequested || !ConfirmSave() || cancelled_) {
        outcome = TOutcome::Cancelled;
        rollback();
        // The guard's reason stays with the list when the operator follows it.
        message_ = held_ ? figures_.held
                         : QStringLiteral("Загрузка отменена пользователем! \n") +
                               (threadError.isEmpty() ? figures_.held : threadError);
        first = failureUpdate(message_);
    } else {
        try {
            if (connection.InTransaction())
                connection.Commit();
            const qint64 seconds = durationMs_ / 1000;
            // Splits the duration into hours, minutes and seconds: 3 725 000 ms gives 3725 s and
            // MAKETIME(1,2,5).
            const QString loadTime = QStringLiteral("MAKETIME(") + QString::number(seconds / 3600) + QLatin1Char(',') +
                                     QString::number(seconds / 60 % 60) + QLatin1Char(',') +
                                     QString::number(seconds % 60) + QLatin1Char(')');
            first = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET refresh_date = ") + dateFunction +
                    QStringLiteral(", load_time = ") + loadTime + QStringLiteral(", ");
            // The stored file date is what IsUnchanged compares with at the next unattended
            // update-only run.
            if (loader_->HasLoadedFileDate() && loader_->FileData)
                first += QStringLiteral("loaded_file_date = ") +
                         FormatSqlDateTime(GetFileWriteTime(loader_->FileData->FileName())) + QStringLiteral(", ");
            first += FollowedMapping() + QStringLiteral("load_comment = NULL") + where +
                     QString::number(loader_->GetListId(false));
            // The second update touches only refresh_date and load_comment, on the record named by
            // the true form of GetListId.
            second = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET refresh_date = ") + dateFunction +
                     QStringLiteral(", load_comment = NULL") + where + QString::number(loader_->GetListId(true));
        } catch (const std::exception& e) {
            // A failed commit turns the load into a failure: it is rolled back and the failure is
            // written to the list record.
            outcome = TOutcome::Failed;
            message_ = QStringLiteral("Не удалось сохранить транзакцию!\nДанные не загружены!\n\nОШИБКА: ") +
                       ErrorText(e);
            ShowErrorBox(QStringLiteral("Ошибка! "), message_, autoConfirm);
            rollback();
            first = failureUpdate(message_);
        }
    }

    // Reconnects first, because a lost connection would otherwise make the record writes below
    // fail.
    EnsureConnection();
    WriteListRecord(first, second);
    if (outcome == TOutcome::Loaded)
        SaveHeaderSignatureOfTheLoad();

    if (TUploadsLogger* log = UploadsLogger()) {
        TUploadLogEntry entry{QString::number(loader_->GetListId(true)), table,
                              loader_->FileData ? std::optional(loader_->FileData->FileName()) : std::nullopt,
                              loader_->GetTableDisplayName(), record_.Text(QStringLiteral("name"))};
        // A successful load logs "Загрузка завершена". Every cancel and failure has a message, so
        // it goes to the error log with the header moves and figures.
        QStringList said{message_.isEmpty() ? QStringLiteral("Загрузка завершена") : message_};
        if (const QStringList& moves = thread_->HeaderUpdate().moves; !moves.isEmpty())
            said << HeaderMovesText(moves);
        said << figures_.Lines();
        if (message_.isEmpty())
            log->LogSuccess(entry, said.join(QLatin1Char(' ')), int(durationMs_));
        else
            log->LogError(entry, said.join(QLatin1Char(' ')), int(durationMs_));
    }

    upload_.reset();
    // Only a saved load makes the list's older interrupted sessions obsolete; its own session was
    // released just before.
    if (outcome == TOutcome::Loaded)
        DiscardSupersededSessions();
    thread_.reset();
    loader_.reset();
    // Keep-alive comes back only after the thread and loader are gone, since until then the thread
    // had the connection to itself.
    session_.SetKeepAlive(true, true);
    End(outcome);
}

void TLoadJob::DiscardSupersededSessions()
{
    // Interrupted sessions of the list hold older rows than those just saved.
    TDbConnection& connection = session_.Connection();
    // A connection that could not be reopened is skipped, and a failure to discard is only logged,
    // so the load's outcome stands.
    if (!connection.IsOpen())
        return;
    try {
        TSessionHelper::DiscardSuperseded(connection, session_.DBUsername);
    } catch (const std::exception& e) {
        WriteAppLog(QStringLiteral("Удаление устаревших сессий загрузки"), ErrorText(e));
    }
}

void TLoadJob::End(TOutcome outcome)
{
    // outcome_ is set before the signal is queued, so WaitFinished and Outcome() see it as soon as
    // Finished is delivered.
    outcome_ = outcome;
    // Queued, so that a caller always gets to connect first, even when nothing started.
    QMetaObject::invokeMethod(this, &TLoadJob::Finished, Qt::QueuedConnection);
}

}  // namespace velmar
