/*
 * Runs one price-list load on a worker thread, from opening the source file through the checks to
 * the server operations in an uncommitted transaction. run() calls the stages in a fixed order,
 * and each stage starts only while Terminated() is false. A failure goes through Abort, which
 * records text and flag and sets the stop flag; the operator's cancel, seen through CancelSeen,
 * sets only the stop flag. Reading feeds a bounded queue that a separate inserter thread empties.
 * All stages share the counters rowCounter_ and total_ and the stage text, which ShowStage turns
 * into what the progress window shows.
 */
#include "loading/loadthread.h"

#include "base/appglobals.h"
#include "base/applog.h"
#include "base/config.h"
#include "base/error.h"
#include "base/operatorprompts.h"
#include "base/runcontext.h"
#include "columns/headerwords.h"
#include "columns/selcol.h"
#include "db/dbconnection.h"
#include "loading/bulkbatch.h"
#include "loading/insertdatathread.h"
#include "loading/insertqueue.h"
#include "loading/listdata.h"
#include "loading/newproducersmerge.h"
#include "loading/progressview.h"
#include "loading/sessionhelper.h"
#include "sources/filedata.h"
#include "sources/sourcereader.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

namespace velmar {

namespace {

// How often the thread looks at the operator's answer while a page waits for it.
constexpr unsigned long AnswerPollMs = 50;
// Progress reaches the window at most this often while rows are read.
constexpr qint64 ProgressIntervalMs = 100;
// The price checks close themselves after this long; no answer cancels the load.
constexpr int CheckQuestionMs = 30000;

// Turns a standard exception's what() text into a QString, read as UTF-8 so non-ASCII server and
// driver messages stay readable.
QString MessageOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// Clamps a 64-bit count into the int range the progress bar takes. For example, -1 (rows not yet
// counted) becomes 0, and 3,000,000,000 becomes INT_MAX.
int BarValue(qint64 value)
{
    return int(qBound<qint64>(0, value, qint64(std::numeric_limits<int>::max())));
}

}  // namespace

TPricelistLoadThread::TPricelistLoadThread(QObject* parent) : QThread(parent)
{
}

TPricelistLoadThread::~TPricelistLoadThread()
{
    // The stop flag makes run() skip its remaining stages, so the wait that follows returns once
    // the current stage ends; the object is not destroyed while run() still uses its members.
    Terminate();
    wait();
}

// None of these objects are owned. They are only kept as pointers, so they must stay valid until
// the thread has ended.
void TPricelistLoadThread::Run(IProgressView& view, TListData& loader, TSessionHelper& session,
                               TDbConnection& connection, const QString& insertConnectionString,
                               INewProducersMerge* producersMerge)
{
    view_ = &view;
    loader_ = &loader;
    session_ = &session;
    connection_ = &connection;
    insertConnectionString_ = insertConnectionString;
    producersMerge_ = producersMerge;
    // start() runs run() on the new thread, which reads every pointer stored above.
    start();
}

void TPricelistLoadThread::Abort(const QString& text)
{
    // The text is stored before the stop flag is set, so any stage that sees Terminated() after an
    // abort also finds its reason.
    errorText_ = text;
    errorFlag_ = true;
    Terminate();
}

bool TPricelistLoadThread::Unattended() const
{
    const TRunContext* automation = App().automation.get();
    // True only while an automated run is in progress with automatic confirmation. Questions are
    // then answered by cancelling instead of waiting for an operator.
    return automation && automation->runInProgress && automation->automaticConfirmation;
}

void TPricelistLoadThread::ShowStage(const QString& text, bool barMode)
{
    // Keeping the text and mode lets the argument-less overload redraw the same stage later with
    // fresh counters.
    stageText_ = text;
    barMode_ = barMode;
    ShowStage();
}

void TPricelistLoadThread::ShowStage()
{
    view_->ShowMainPage();
    // The counters are sent only in bar mode; a text-only stage leaves the bar's last values
    // alone.
    if (barMode_)
        view_->SetProgress(BarValue(total_), BarValue(rowCounter_));
    view_->ShowProgressBar(barMode_);
    view_->SetStage(stageText_);
    // Restarting the timer here means any full redraw, not only the throttled ones, delays the
    // next throttled redraw.
    lastShown_.start();
}

void TPricelistLoadThread::ShowStageThrottled()
{
    // An invalid timer means nothing has been shown yet, so the first call always draws. After
    // that, redraws come at most every 100 ms, however fast rows arrive.
    if (!lastShown_.isValid() || lastShown_.elapsed() >= ProgressIntervalMs)
        ShowStage();
}

QString TPricelistLoadThread::OperatorsFile(QString text) const
{
    // Without file data there is no working copy to replace, so the text comes back unchanged.
    return loader_->FileData ? loader_->FileData->OperatorsFile(std::move(text)) : text;
}

bool TPricelistLoadThread::CancelSeen()
{
    // Turns the view's cancel request into the thread's own stop flag. The result is also true
    // after an Abort, since both share that flag.
    if (view_->CancelRequested)
        Terminate();
    return Terminated();
}

void TPricelistLoadThread::WaitForOperator()
{
    // Returns on a stop, a cancel or a continue. The continue flag is cleared by CheckColumns
    // afterwards, so a later wait does not pass at once.
    while (!Terminated() && !view_->CancelRequested && !view_->ContinueRequested)
        msleep(AnswerPollMs);
}

void TPricelistLoadThread::run()
{
    // The error state is cleared at the start, so the flags reflect only this run.
    errorText_.clear();
    errorFlag_ = false;
    TDbConnection::TWorkerUse use(*connection_);

    try {
        // A failed start of the attempt aborts. Every following stage checks Terminated() and is
        // skipped.
        session_->StartAttempt();
    } catch (const std::exception& e) {
        Abort(MessageOf(e));
    }

    QString connectionString;
    // The name is taken before the missing-file check, so the error message below can include it;
    // it is empty when there is no file data.
    const QString fileName = loader_->FileData ? loader_->FileData->FileName() : QString();
    if (!Terminated()) {
        try {
            if (!loader_->FileData)
                throw TError(QStringLiteral("Нет файла данных"));
            connectionString = loader_->FileData->GetConnectionString(false);
        } catch (const std::exception& e) {
            Abort(QStringLiteral("Ошибка при получении строки подключения ") + fileName + QLatin1Char(':') +
                  MessageOf(e));
        }
    }
    // The session is tied to the file only after the connection string is known. This is also
    // where a session left over from another state of the file starts over.
    if (!Terminated())
        KeepToTheFile();

    if (!Terminated()) {
        WriteAppLog(QStringLiteral("Загрузка.."), QStringLiteral("Файл: ") + fileName +
                                                      QStringLiteral("\r\nСтрока подключения: ") + connectionString +
                                                      QStringLiteral("\r\nsql: ") + loader_->GetSelectSql());
        // The existence check follows the log entry, so even a missing file leaves its name,
        // connection string and SQL in the log.
        if (!QFileInfo::exists(fileName)) {
            Abort(QStringLiteral("Не могу открыть файл прайс-листа!\nОШИБКА: файл \"") + fileName +
                  QStringLiteral("\" не найден."));
        }
    }

    std::unique_ptr<TSourceCursor> cursor;
    if (!Terminated()) {
        ShowStage(QStringLiteral("Открытие файла прайс-листа..."), false);
        try {
            // The reader is kept in a member because CompareHeaderSignature runs its own query on
            // it. That leaves this cursor at the file's start for Read.
            reader_ = TSourceReader::Open(connectionString);
            cursor = reader_->Query(loader_->GetSelectSql());
        } catch (const std::exception& e) {
            Abort(QStringLiteral("Не могу открыть файл прайс-листа!\nОШИБКА: ") + OperatorsFile(MessageOf(e)));
        }
    }

    // Any exception in this chain skips the remaining checks and lands in the single handler
    // below.
    if (!Terminated()) {
        try {
            CompareHeaderSignature();
            PrepareWorkTable();
            Read(*cursor);
            ShowStage(QStringLiteral("Ожидание окончания процесса вставки данных..."), false);
            StopInserter();
            CheckStored();
            CheckColumns();
            CheckPrices();
        } catch (const std::exception& e) {
            // A refused header is the whole story: nothing was read yet.
            errorText_ = (headerRefused_ ? QString() : QStringLiteral("Не могу считать данные во временную таблицу!\nОШИБКА: ")) +
                         OperatorsFile(MessageOf(e));
            errorFlag_ = true;
            Terminate();
            // inserter_ is still set only when the failure came before StopInserter reset it. The
            // inserter is cancelled and joined before the queue it reads from is destroyed.
            if (inserter_) {
                inserter_->Cancel();
                inserter_->Wait();
                inserter_.reset();
                queue_.reset();
            }
            // bulkFile_ is empty when bulk upload was not used or was given up, so only a file
            // this load created is removed.
            if (!bulkFile_.isEmpty())
                QFile::remove(bulkFile_);
        }
    }

    if (!Terminated())
        RunServerOperations();

    // A load refused before it stored a row leaves nothing to resume.
    if (!errorFlag_ || NothingStored())
        session_->CloseSession();

    // Runs on every path, including after an abort. The cursor is destroyed before the reader it
    // was queried from.
    ShowStage(QStringLiteral("Закрытие файла..."), false);
    cursor.reset();
    reader_.reset();
}

void TPricelistLoadThread::KeepToTheFile()
{
    const TFileIdentity& file = loader_->FileData->CopiedFile();
    try {
        // A true result leaves the session as it is. Otherwise the change is logged, the session
        // restarted, and the file set again; that second result is not checked.
        if (session_->SetFile(file))
            return;
        // The rows stored are another file's: resumed, the load would store a mixture.
        session_->LogChangedFile(loader_->FileData->FileName(), file);
        session_->Restart();
        session_->SetFile(file);
    } catch (const std::exception& e) {
        Abort(MessageOf(e));
    }
}

bool TPricelistLoadThread::NothingStored()
{
    // The row counts what the server stored; a count above 0 with an empty table is a file
    // whose every row was passed over.
    try {
        const QString id = QString::number(session_->Id());
        // The queries look up the session by number; for session 42 the second is "SELECT EXISTS
        // (SELECT 1 FROM upload_session_42)". Either a loaded count of "0" or no row in that table
        // counts as nothing stored.
        return connection_->QueryValue(QStringLiteral("SELECT loaded FROM upload_sessions WHERE id = ") + id) ==
                   QLatin1String("0") ||
               connection_->QueryValue(QStringLiteral("SELECT EXISTS (SELECT 1 FROM upload_session_") + id +
                                       QLatin1Char(')')) == QLatin1String("0");
    } catch (const std::exception& e) {
        // A lost connection: what was stored stays for a resume.
        WriteAppLog(QStringLiteral("Сессия загрузки"), MessageOf(e));
        // False keeps the session open, so a failed check never discards rows.
        return false;
    }
}

void TPricelistLoadThread::CompareHeaderSignature()
{
    // The rows searched for a header that moved.
    constexpr int kHeaderRows = 30;
    // Reset first, so a refusal or update from an earlier run is never reported for this one.
    headerUpdate_ = {};
    headerRefused_ = false;
    const QHash<QString, QString> mapping = loader_->MappedFileColumns();
    const QString table = loader_->GetListTableName();
    const int list = loader_->GetListId(false);
    THeaderSignature signature;
    try {
        // Lists not set up for comparison, and a database error while reading the signature, both
        // let the load go on unchecked.
        if (!HeaderComparedFor(*connection_, table, list))
            return;
        signature = LoadHeaderSignature(*connection_, table, list);
    } catch (const TDbError& e) {
        WriteAppLog(QStringLiteral("Заголовки файла не сверяются"), e.Message());
        return;
    }
    // With no stored signature and no rows skipped above the data, there is no header to record or
    // compare.
    if (signature.IsEmpty() && loader_->SkipRows <= 0)
        return;
    // A fresh query reads the first 30 rows, so the main cursor's position is untouched.
    const QList<QStringList> rows = reader_->Query(loader_->GetSelectSql())->NextRows(kHeaderRows);
    if (signature.IsEmpty()) {
        // The first load of a list mapped before signatures were kept.
        headerUpdate_.signature = MakeHeaderSignature(rows, loader_->SkipRows, mapping);
        // A signature is saved only when one could be built from the rows.
        headerUpdate_.save = !headerUpdate_.signature.IsEmpty();
        return;
    }
    const THeaderWords words = THeaderWords::Program();
    const THeaderComparison comparison = CompareHeader(signature, rows, &words);
    // The flag is set before the throw, so run() reports the comparison's own message without its
    // generic prefix.
    headerRefused_ = comparison.outcome == THeaderComparison::TOutcome::Failed;
    if (headerRefused_)
        throw TSourceError(comparison.failure);
    if (comparison.outcome == THeaderComparison::TOutcome::Same)
        return;
    // A mapped column without a header cannot be followed when the others moved: it might
    // now hold anything.
    bool shifted = comparison.headerRow != signature.headerRow;
    for (const THeaderMark& mark : signature.marks)
        shifted = shifted || comparison.fileColumns.value(mark.field) != mark.fileColumn;
    for (auto it = mapping.cbegin(); shifted && it != mapping.cend(); ++it) {
        // Only mapped values starting with 'F' are refused here, when the comparison did not
        // locate their field.
        if (!comparison.fileColumns.contains(it.key()) && it.value().startsWith(QLatin1Char('F'))) {
            headerRefused_ = true;
            throw TSourceError(QStringLiteral("Столбцы файла сдвинулись (%1), а над столбцом %2 нет заголовка, по "
                                              "которому его можно найти. Проверьте разметку колонок.")
                                   .arg(comparison.moves.join(QStringLiteral("; ")), it.value()));
        }
    }
    for (qsizetype i = 0; i < loader_->Columns.Count(); ++i) {
        TSelCol* col = loader_->Columns.Item(i);
        // Constant columns and fields the comparison did not find keep their mapping.
        if (!col->UseConstant && comparison.fileColumns.contains(col->MapField))
            col->FileColumn = comparison.fileColumns.value(col->MapField);
    }
    // Rows skipped follow the header. For example, a header stored at row 3 and found at row 5
    // adds 2 to SkipRows.
    loader_->SkipRows += comparison.headerRow - signature.headerRow;
    headerUpdate_.save = true;
    // The updated signature keeps the stored marks but takes the new header row, the found columns
    // and any renamed header texts. The caller saves it with the load.
    headerUpdate_.signature = signature;
    headerUpdate_.signature.headerRow = comparison.headerRow;
    for (THeaderMark& mark : headerUpdate_.signature.marks) {
        mark.fileColumn = comparison.fileColumns.value(mark.field);
        mark.text = comparison.renamed.value(mark.field, mark.text);
    }
    headerUpdate_.fileColumns = comparison.fileColumns;
    headerUpdate_.skipRows = loader_->SkipRows;
    headerUpdate_.moves = comparison.moves;
    WriteAppLog(HeaderMovesText(comparison.moves), QString());
    ShowStage(HeaderMovesText(comparison.moves), false);
}

void TPricelistLoadThread::PrepareWorkTable()
{
    ShowStage(QStringLiteral("Подсчет числа строк в файле..."), false);
    // The expected count drives the bar and the session size. Read corrects it when the file's
    // real end differs.
    rowsInFile_ = reader_->QueryExpectedCount(loader_->GetCountSql());
    total_ = rowsInFile_;
    session_->SetSize(int(rowsInFile_));
    // The loader gets the session number before it creates the temporary table.
    loader_->SessionId = session_->Id();

    ShowStage(QStringLiteral("Создание временной таблицы..."), false);
    loader_->CreateTempTable(*connection_);
}

void TPricelistLoadThread::Read(TSourceCursor& cursor)
{
    stageText_ = QStringLiteral("Чтение файла...");
    barMode_ = true;
    // Rows an earlier attempt stored are passed over, not read into the batch again.
    const qint64 loaded = session_->Loaded();
    // The first Next reaches row 0, and each loop step passes one stored row. With 500 rows
    // already loaded, row 500 is the first read.
    bool more = cursor.Next();
    for (qint64 i = 0; i < loaded && more; ++i)
        more = cursor.Next();
    loader_->PrepareColumns();
    // A file that does not match its mapping fails before anything is stored, instead of
    // every row being passed over as empty.
    loader_->CheckFileColumns(cursor);
    // Both batch kinds are built; bulkUpload decides which one gets the rows.
    TInsertBatch batch(loader_->GetTempTableName(), loader_->BuildInsertColumnList());
    TBulkBatch bulk(loader_->GetTempTableName(), loader_->InsertColumnNames(), loader_->InsertColumnDivisors());
    const bool bulkUpload = PrepareBulkUpload(bulk);
    // The counter starts at the rows passed over, so the SkipRows test and the progress statements
    // keep the file's own row numbers across a resume.
    rowCounter_ = loaded;
    ShowStage();
    WriteAppLog(QStringLiteral("upload start"), QStringLiteral("sessionId= ") + QString::number(session_->Id()));
    // The reader fills a bulk batch many times faster than the server loads it: two batches
    // waiting keep the inserter busy, more would only hold memory.
    queue_ = std::make_unique<TInsertQueue>(bulkUpload ? 2 : TInsertQueue::DefaultCapacity);
    inserter_ = std::make_unique<TInsertDataThread>(insertConnectionString_);
    inserter_->SetBulkFile(bulkFile_);
    inserter_->Start(*queue_);

    const QString loadStatement = bulkUpload ? bulk.Statement(bulkFile_) : QString();
    QStringList values;
    while (more && !Terminated()) {
        // Rows below SkipRows are the header and are never converted.
        if (rowCounter_ >= loader_->SkipRows) {
            // A refused row is counted under the column that caused it, and empty values are
            // dropped. Both are reported later by CountFigures.
            if (!loader_->BuildValues(cursor, values))
                ++skippedBy_[loader_->SkippedBy()];
            else if (!values.isEmpty() && bulkUpload)
                bulk.Append(values);
            else if (!values.isEmpty())
                batch.Append(values.join(QStringLiteral(", ")));
        }
        CancelSeen();
        // The cursor advances before the flush test, so IsDue(!more) sends the last, partly filled
        // batch once the file ends.
        more = cursor.Next();
        if (bulkUpload ? bulk.IsDue(!more) : batch.IsDue(!more)) {
            // The progress statement records rowCounter_ + 1 rows, the current row included, and
            // travels in the same unit as the rows it covers.
            const QString progress = session_->ProgressStatement(int(rowCounter_ + 1));
            TInsertUnit unit = bulkUpload ? TInsertUnit{loadStatement, progress, bulk.Take()}
                                          : TInsertUnit{batch.Take(), progress, QByteArray()};
            // A full stop of the queue or a failed inserter ends reading. StopInserter then turns
            // the inserter's failure into an abort.
            if (!queue_->Push(std::move(unit)) || inserter_->Failed())
                break;
        }
        ShowStageThrottled();
        ++rowCounter_;
    }
    // The second column check runs only when the file was read to its end, not after a stop.
    if (!more)
        loader_->CheckFileColumns(cursor, true);
    // The count taken before reading may be a workbook's recorded range: the file's end
    // tells the real number.
    if (!more && rowCounter_ != rowsInFile_) {
        WriteAppLog(QStringLiteral("Подсчет числа строк в файле..."),
                    QStringLiteral("в файле %1 строк, прочитано %2").arg(rowsInFile_).arg(rowCounter_));
        rowsInFile_ = rowCounter_;
        total_ = rowCounter_;
        ShowStage();
    }
}

bool TPricelistLoadThread::PrepareBulkUpload(const TBulkBatch& bulk)
{
    // Cleared first, so an empty bulkFile_ always means INSERT statements are used.
    bulkFile_.clear();
    if (!Config().BulkUpload || !EnsureTmpDir())
        return false;
    // The path is per session, for example TmpDir + "upload_session_42.tsv", so concurrent
    // sessions use separate files.
    bulkFile_ = App().TmpDir + QStringLiteral("upload_session_") + QString::number(session_->Id()) +
                QStringLiteral(".tsv");
    // An empty file tells whether the server and the driver take LOCAL INFILE at all; a
    // refusal is noticed here once, not at the first batch.
    try {
        WriteBulkFile(bulkFile_, QByteArray());
        connection_->Execute(bulk.Statement(bulkFile_));
        return true;
    } catch (const std::exception& e) {
        WriteAppLog(QStringLiteral("Вставка во временную таблицу"),
                    QStringLiteral("LOAD DATA LOCAL INFILE недоступен (") + MessageOf(e) +
                        QStringLiteral("), строки вставляются запросами INSERT"));
        // The path is cleared after removing the file, so the cleanup in run() and StopInserter
        // does not touch it again.
        QFile::remove(bulkFile_);
        bulkFile_.clear();
        return false;
    }
}

void TPricelistLoadThread::StopInserter()
{
    // Cancel drops queued batches; Finish lets the inserter write everything already queued.
    if (Terminated())
        inserter_->Cancel();
    else
        inserter_->Finish();
    // The queue may hold many batches when the server is slow: a cancel stops it at once.
    while (!inserter_->Ended()) {
        // A cancel during a long drain stops the inserter too.
        if (CancelSeen())
            inserter_->Cancel();
        msleep(AnswerPollMs);
    }
    inserter_->Wait();
    if (inserter_->Failed())
        Abort(inserter_->ErrorText());
    // Tells an admin whether a slow upload waited for the server or for the file.
    WriteAppLog(QStringLiteral("Вставка во временную таблицу"),
                QStringLiteral("запись %1 с, ожидание строк файла %2 с")
                    .arg(inserter_->BusySeconds(), 0, 'f', 1)
                    .arg(inserter_->WaitingSeconds(), 0, 'f', 1));
    // Resetting these tells run()'s error handler that the inserter has already been stopped.
    inserter_.reset();
    queue_.reset();
    if (!bulkFile_.isEmpty())
        QFile::remove(bulkFile_);
    WriteAppLog(QStringLiteral("upload end"), QString());
}

void TPricelistLoadThread::CheckStored()
{
    if (Terminated())
        return;
    // A file without a single data row would otherwise "load" nothing over the list: in
    // the modes that detach or delete what the file lacks, it would empty the list.
    const bool any = connection_->QueryValue(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") +
                                             loader_->GetTempTableName() + QStringLiteral(")")) ==
                     QLatin1String("1");
    if (!any)
        throw TSourceError(QStringLiteral("В файле нет строк с данными для загрузки."));
}

void TPricelistLoadThread::CheckColumns()
{
    if (Terminated())
        return;
    // The counter is reset so later bar stages start from zero.
    rowCounter_ = 0;
    ShowStage(QStringLiteral("Проверка корректности разметки колонок..."), false);
    if (loader_->IsProducerCountSuspicious(*connection_)) {
        if (Unattended()) {
            // In unattended runs the suspicious count becomes a cancel with an error. Otherwise
            // the operator decides on the error page.
            view_->CancelRequested = true;
            errorText_ = QStringLiteral("Загрузка в командном режиме отменена:\nЧисло производителей превышает число "
                                        "кодов деталей!");
            errorFlag_ = true;
        } else {
            errorText_ = QStringLiteral("Число производителей превышает число кодов деталей !\nВозможно, перепутаны "
                                        "колонки производителя и кода детали.\nЖелательно проверить соответствие "
                                        "колонок файла.");
            view_->ShowErrorPage(errorText_);
            WaitForOperator();
        }
    }
    if (view_->CancelRequested)
        Terminate();
    // Cleared so that a later wait on the view does not end at once on this answer.
    view_->ContinueRequested = false;
}

bool TPricelistLoadThread::AskToContinue(const QString& message)
{
    // The default button is No, and the box closes by itself after 30 s. Any answer other than
    // Yes, including a timeout, ends the load.
    const int answer = ShowMessageBoxTimeout(
        message + QStringLiteral("\n\nПродолжить загрузку?"), QStringLiteral("Внимание!"),
        mb::YesNo | mb::IconWarning | mb::DefButton2 | mb::TaskModal | mb::SetForeground, CheckQuestionMs);
    if (answer == id::Yes)
        return true;
    Terminate();
    // The message is kept but errorFlag_ stays unset, so the refusal is treated like a cancel.
    errorText_ = message;
    view_->CancelRequested = true;
    return false;
}

void TPricelistLoadThread::CheckPrices()
{
    // The checks apply only to loads that replace the list's own positions.
    if (Terminated() || !loader_->ReplacesOwnPositions())
        return;
    const TConfig& config = Config();
    const qint64 inPriceRaw = loader_->CountPriceRawPositions(*connection_);
    const qint64 loaded = loader_->CountLoadedPositions(*connection_);
    if (config.ShowPricePosCountDiff) {
        ShowStage(QStringLiteral("Вычисление количества позиций прайса..."), false);
        const qint64 existing = loader_->CountExistingPositions(*connection_);
        // Negative differences are clamped. For example, 900 loaded against 1000 existing gives 0
        // new positions, not -100.
        const qint64 added = qMax<qint64>(0, loaded - existing);
        positionLine_ = QStringLiteral("Позиций в файле/в базе/новых: ") + QString::number(loaded) +
                        QLatin1Char('/') + QString::number(inPriceRaw) + QLatin1Char('/') + QString::number(added);
    }
    const QString positions =
        config.ShowPricePosCountDiff ? QStringLiteral("\n\n") + positionLine_ : QString();

    if (config.CheckPriceIncorrectData && loaded > 0) {
        stageText_ = QStringLiteral("Проверка процента некорректных данных в колонке 'цена'...");
        // The loaded > 0 test guards the division. For example, 30 null prices among 1200 loaded
        // positions gives 2.50.
        const double percent = double(loader_->CountNullPrices(*connection_)) * 100 / double(loaded);
        const QString figure = QString::number(percent, 'f', 2);
        WriteAppLog(stageText_, QStringLiteral("Процента некорректных данных в колонке 'цена': ") + figure);
        if (percent > config.PriceIncorrectDataMaxPercent &&
            !AskToContinue(QStringLiteral("Количество некорректных данных в колонке \"Цена\" \nзагружаемого "
                                          "прайс-листа составляет ") +
                           figure + QStringLiteral("%.") + positions))
            return;
    }

    // A list with no raw positions has no earlier prices to compare against.
    if (config.CheckPriceData && inPriceRaw != 0) {
        ShowStage(QStringLiteral("Проверка данных по цене и наличию для обновляемого прайса..."), false);
        const double change = loader_->GetAveragePriceChange(*connection_);
        const QString figure = QString::number(change, 'f', 2);
        WriteAppLog(stageText_, QStringLiteral("Среднее изменение цены: ") + figure);
        // This is the last check, so the answer's result needs no test; a refusal has already set
        // the stop flag.
        if (change > config.PriceDataDiffThres)
            AskToContinue(QStringLiteral("Данные загружаемого прайс-листа не совпадают в среднем на ") + figure +
                          QStringLiteral("%.") + positions);
    }
}

void TPricelistLoadThread::RunServerOperations()
{
    try {
        // The transaction is only opened here; the caller commits or rolls back after the thread
        // ends.
        connection_->Execute(QStringLiteral("SET AUTOCOMMIT=0"));
        connection_->BeginTransaction();
    } catch (const std::exception& e) {
        Abort(QStringLiteral("Не могу начать транзакцию переноса данных в базу!\nОШИБКА: ") + MessageOf(e));
        return;
    }
    barMode_ = true;
    rowCounter_ = 0;

    try {
        // The total is the figure PrepareServOps returns, and Finished adds one per operation, so
        // the bar advances once per finished operation.
        total_ = loader_->PrepareServOps();
    } catch (const std::exception& e) {
        Abort(QStringLiteral("ОШИБКА: ") + MessageOf(e));
        return;
    }
    ShowStage();

    // A merge statement can run for minutes: a cancel interrupts it from another connection.
    const QString connectionId = connection_->QueryValue(QStringLiteral("SELECT CONNECTION_ID()")).value_or(QString());
    TServOpsHooks hooks;
    hooks.Terminated = [this] { return CancelSeen(); };
    // The interrupt uses a separate connection because the main one is busy with the statement
    // being killed. Its own failure is only logged.
    hooks.Interrupt = [this, connectionId] {
        try {
            TDbConnection killer;
            killer.Open(insertConnectionString_);
            killer.Execute(QStringLiteral("KILL QUERY ") + connectionId);
        } catch (const std::exception& e) {
            WriteAppLog(QStringLiteral("Прерывание запроса"), MessageOf(e));
        }
    };
    hooks.Stage = [this](const TServOp& op) { ShowStage(op.Caption, true); };
    hooks.MergeProducers = [this](TDbConnection& connection) {
        // A merge that returns false stops the load without setting an error.
        if (producersMerge_ &&
            !producersMerge_->Merge(connection, *view_, Unattended(), [this] { return CancelSeen(); }))
            Terminate();
    };
    hooks.Finished = [this](const TServOp&) {
        ++rowCounter_;
        ShowStage();
    };
    try {
        loader_->ServOps.Run(*connection_, hooks);
    } catch (const std::exception& e) {
        // A statement interrupted by the operator's cancel is a cancel, not a failure.
        if (CancelSeen())
            return;
        Abort(QStringLiteral("Не могу корректно записать данные!\nОШИБКА: ") + MessageOf(e));
        return;
    }
    if (!Terminated())
        CountFigures();
}

void TPricelistLoadThread::CountFigures()
{
    ShowStage(QStringLiteral("Подсчёт изменений..."), false);
    try {
        // Header rows are excluded, and an uncounted file stays -1. For example, 1000 rows with
        // SkipRows 3 gives 997.
        figures_.rowsInFile = rowsInFile_ >= 0 ? qMax<qint64>(0, rowsInFile_ - loader_->SkipRows) : -1;
        figures_.rowsStored = loader_->CountLoadedPositions(*connection_);
        // The reasons are named once, not for every row passed over.
        for (auto it = skippedBy_.cbegin(); it != skippedBy_.cend(); ++it) {
            const TSelCol* column = it.key();
            figures_.skipped.push_back(
                {QStringLiteral("пустой «%1»").arg(column ? (column->Caption.isEmpty() ? column->TmpName : column->Caption)
                                                         : QString()),
                 it.value()});
        }
        loader_->CountChanges(*connection_, figures_);
    } catch (const std::exception& e) {
        // The load stands without its figures.
        WriteAppLog(QStringLiteral("Не удалось подсчитать изменения загрузки"), MessageOf(e));
        // A counting failure leaves the figures partly filled and skips the guard verdict. The
        // load itself is not aborted.
        return;
    }
    // With no positions, the guard has nothing to judge.
    if (!figures_.positions)
        return;
    TListGuard own;
    try {
        // When the list's limits cannot be read, own stays default-constructed, and Over is judged
        // with the settings alone.
        own = LoadListGuard(*connection_, loader_->GetListTableName(), loader_->GetListId(true));
    } catch (const TDbError& e) {
        WriteAppLog(QStringLiteral("Пределы прайс-листа не прочитаны, действуют пределы настроек"), e.Message());
    }
    figures_.held = HeldReason(figures_, own.Over(Config()));
}

}  // namespace velmar
