/*
 * Renumbers replacement chains on a worker thread. Start records the progress view, connection,
 * producer and close callback, then starts run. run takes the server lock and calls Recalculate,
 * which runs templates 0–3, forward passes of 4.sql until no rows change, as many backward passes
 * of 5.sql, and then 6.sql, all in one transaction with autocommit off. run leaves its error and
 * summary in members. EndHandler reads those members on the owning thread after finished, then
 * restores keep-alive, shows any error, emits Ended and deletes the object.
 */
#include "catalogue/replacerecalcthread.h"

#include "base/appglobals.h"
#include "base/applog.h"
#include "base/codepage.h"
#include "base/operatorprompts.h"
#include "base/programdirs.h"
#include "base/utils.h"
#include "catalogue/replacerecalclock.h"
#include "db/dbconnection.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "loading/progressview.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

const QString kLogHeading = u"Пересчет замен"_s;

QString MessageOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

}  // namespace

TReplaceRecalcThread::TReplaceRecalcThread(QObject* parent) : QThread(parent)
{
    // finished comes from the worker; the handler runs in this object's thread.
    connect(this, &QThread::finished, this, &TReplaceRecalcThread::EndHandler);
}

void TReplaceRecalcThread::Start(IProgressView& progress, TDbConnection& connection,
                                 const QString& producerId, std::function<void()> closeProgress)
{
    // Only pointers are kept, so the progress view and the connection must outlive the run, until
    // Ended.
    progress_ = &progress;
    connection_ = &connection;
    producerId_ = producerId;
    closeProgress_ = std::move(closeProgress);
    // Nothing else may use the connection while the worker has it.
    DbSession().SetKeepAlive(false, true);
    start(QThread::LowPriority);
}

QString TReplaceRecalcThread::TemplateDir()
{
    // The templates go together: the folder of the first data directory that holds them.
    return QFileInfo(ProgramDirs().DataFile(u"SQLTemplates/Replaces/0.sql"_s)).path() + u'/';
}

QString TReplaceRecalcThread::ApplyParameters(QString text, const QStringList& parameters)
{
    for (const QString& entry : parameters) {
        // Each entry has the form token=value; for example, "$PRODUCER_ID$=12" replaces every
        // "$PRODUCER_ID$" with 12. Entries without '=', or starting with it, are ignored, and
        // entries apply in list order.
        const qsizetype eq = entry.indexOf(u'=');
        if (eq <= 0)
            continue;
        text.replace(entry.left(eq), entry.mid(eq + 1), Qt::CaseSensitive);
    }
    return text;
}

bool TReplaceRecalcThread::IsEmptyStatement(QStringView sql)
{
    static const QRegularExpression nothing(QStringLiteral(R"(\A(?:\s+|;|/\*.*?\*/|(?:--|#)[^\n]*(?:\n|\z))*\z)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return nothing.match(sql).hasMatch();
}

void TReplaceRecalcThread::run()
{
    errorText_.clear();
    errorFlag_ = false;
    summary_.clear();
    // Without Start there is nothing to work with, so the run ends with no error and no summary.
    if (!progress_ || !connection_)
        return;
    TDbConnection::TWorkerUse use(*connection_);
    templateDir_ = TemplateDir();
    // Held until the transaction is settled, so that a second copy is told at once
    // instead of numbering the same chains from the same largest number.
    std::optional<TReplaceRecalcLock> lock;
    try {
        // If the lock cannot be taken, the run ends before any transaction starts, with the lock's
        // text as the error.
        lock.emplace(*connection_);
    } catch (const std::exception& e) {
        errorText_ = MessageOf(e);
        errorFlag_ = true;
        return;
    }
    try {
        Recalculate();
    } catch (const std::exception& e) {
        errorText_ = MessageOf(e);
        errorFlag_ = true;
        try {
            connection_->Rollback();
        } catch (const std::exception&) {
            // The failure above is what the operator needs to know.
        }
    }
    // The session works with autocommit on everywhere else; after our commit or rollback
    // the server would otherwise keep it off.
    try {
        connection_->Execute(u"SET AUTOCOMMIT=1"_s);
    } catch (const std::exception& e) {
        if (!errorFlag_) {
            errorText_ = MessageOf(e);
            errorFlag_ = true;
        }
    }
}

void TReplaceRecalcThread::Recalculate()
{
    QElapsedTimer clock;
    clock.start();
    // Autocommit off plus an explicit transaction keeps every template's statements uncommitted
    // until the end, so a failure or a cancel undoes the whole numbering.
    connection_->Execute(u"SET AUTOCOMMIT=0"_s);
    connection_->BeginTransaction();

    QStringList parameters{u"$PRODUCER_ID$="_s + producerId_};
    RunSqlTemplate(u"0.sql"_s, u"0) удаление неверных замен"_s, parameters);
    RunSqlTemplate(u"1.sql"_s, u"1) запись № графа"_s, parameters);
    RunSqlTemplate(u"2.sql"_s, u"2) создание временной таблицы"_s, parameters);
    RunSqlTemplate(u"3.sql"_s, u"3) 0 итерация"_s, parameters);

    int iteration = 0;
    ForwardPass(parameters, iteration);
    BackwardPass(iteration);

    // 6.sql gets no substitutions, because the list is cleared of the producer and any $N$
    // entries.
    parameters.clear();
    RunSqlTemplate(u"6.sql"_s, u"6) Финальная стадия"_s, parameters);

    // Cancel is checked only here, once every stage has run; the rollback discards all of it, and
    // no summary is set.
    if (isInterruptionRequested()) {
        connection_->Rollback();
        return;
    }
    // Counted inside the transaction: exactly what is committed next.
    QString sql = u"SELECT COUNT(DISTINCT dr.graph_num), COUNT(*) FROM detail_replace dr "_s;
    // Producer "0" counts all producers without the join; any other id counts only rows whose
    // detail_id1 belongs to that producer.
    if (producerId_ != u"0"_s)
        sql += u"INNER JOIN detail d ON d.detail_id = dr.detail_id1 WHERE d.prd_id = "_s + SqlQuote(producerId_) +
               u" AND dr.graph_num > 0"_s;
    else
        sql += u"WHERE dr.graph_num > 0"_s;
    qint64 chains = 0;
    qint64 rows = 0;
    {
        TDbQuery counts = connection_->Query(sql);
        if (counts.Next()) {
            chains = counts.Int(0);
            rows = counts.Int(1);
        }
    }
    connection_->Commit();
    summary_ = u"Пересчет замен: цепочек "_s + QString::number(chains) + u", строк "_s + QString::number(rows) +
               u", время "_s + TimeOfDayText(clock.elapsed());
}

void TReplaceRecalcThread::ForwardPass(QStringList& parameters, int& iteration)
{
    const QStringList lines = LoadLines(u"4.sql"_s);
    SetStage(u"Перебор вперед"_s);
    qint64 previous = -1;
    qint64 affected = 0;
    iteration = 0;
    do {
        ++iteration;
        const QString text = IterationText(lines, iteration);
        WriteAppLog(u"Пересчет замен ( "_s + QString::number(iteration) + u" ) "_s, text);
        SetStage(u"Перебор вперед, итерация: "_s + QString::number(iteration));
        affected = connection_->Execute(text);
        // A pass that does not shrink is taken for a closed chain.
        if (previous != -1 && affected >= previous) {
            // Example: passes that touch 10, 6 and then 6 rows. The third pass does not shrink, so
            // drop_invalid.sql runs with $N$=3 and the loop ends.
            parameters << u"$N$="_s + QString::number(iteration);
            RunSqlTemplate(u"drop_invalid.sql"_s, u"Обнаружена зацикленная связь"_s, parameters);
            affected = 0;
        }
        previous = affected;
        // Past kIterationLimit, the loop is forced to stop after this pass, even if rows are still
        // changing.
        if (iteration > kIterationLimit) {
            WriteAppLog(u"Достигнут предел обработки 200 итераций"_s, QString());
            affected = 0;
        }
    } while (affected >= 1);
}

void TReplaceRecalcThread::BackwardPass(int iteration)
{
    const QStringList lines = LoadLines(u"5.sql"_s);
    SetStage(u"Обратный перебор"_s);
    // Passes run from the last forward iteration down to 1, for example 4, 3, 2, 1, each with its
    // own $N$ and $N-1$.
    for (; iteration > 0; --iteration) {
        const QString text = IterationText(lines, iteration);
        WriteAppLog(u"Пересчет замен (5) "_s, text);
        connection_->Execute(text);
    }
}

QString TReplaceRecalcThread::IterationText(const QStringList& lines, int iteration)
{
    QString text;
    for (const QString& line : lines)
        text += line + u"\r\n"_s;
    // Example: iteration 3 turns $N-1$ into 2 and $N$ into 3.
    text.replace(u"$N-1$"_s, QString::number(iteration - 1));
    text.replace(u"$N$"_s, QString::number(iteration));
    return text;
}

void TReplaceRecalcThread::RunSqlTemplate(const QString& fileName, const QString& title,
                                          const QStringList& parameters)
{
    SetStage(title);
    const QStringList lines = LoadLines(fileName);
    for (const QString& chunk : SplitTemplate(lines)) {
        const QString sql = ApplyParameters(chunk, parameters);
        if (IsEmptyStatement(sql)) {
            // Blanks or comments after the last statement: the server would refuse them
            // as an empty query and fail the whole run.
            WriteAppLog(kLogHeading + u": пустой оператор пропущен"_s, sql);
            continue;
        }
        WriteAppLog(kLogHeading, sql);
        connection_->Execute(sql);
    }
}

QStringList TReplaceRecalcThread::SplitTemplate(const QStringList& lines)
{
    QStringList chunks;
    QString chunk;
    for (const QString& line : lines) {
        chunk += line + u'\n';
        // Any line containing ';' ends a statement, wherever the ';' stands. For example, "DELETE
        // FROM t", "WHERE a=1;" and "-- end" give "DELETE FROM t\nWHERE a=1;\n" and "-- end\n";
        // the second is then skipped as empty.
        if (line.contains(u';')) {
            chunks << chunk;
            chunk.clear();
        }
    }
    if (!chunk.isEmpty())
        chunks << chunk;
    return chunks;
}

QStringList TReplaceRecalcThread::LoadLines(const QString& fileName) const
{
    const QString path = templateDir_ + fileName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TError(u"Не удаётся открыть файл \"%1\": %2"_s.arg(path, file.errorString()));
    // Templates are kept as the ini files are: UTF-8, or Windows-1251 from older editors.
    QString text = DecodeTextFile(file.readAll());
    if (file.error() != QFileDevice::NoError)
        throw TError(u"Не удаётся прочитать файл \"%1\": %2"_s.arg(path, file.errorString()));
    text.remove(u'\r');
    QStringList lines = text.split(u'\n');
    // Without this, a final newline would leave an empty last line; "a\nb\n" gives two lines. An
    // empty file still gives one empty line, which RunSqlTemplate skips as an empty statement.
    if (text.endsWith(u'\n'))
        lines.removeLast();
    return lines;
}

void TReplaceRecalcThread::SetStage(const QString& text)
{
    stageText_ = text;
    progress_->ShowProgressBar(progressBarVisible_);
    progress_->SetStage(stageText_);
}

void TReplaceRecalcThread::EndHandler()
{
    // finished can arrive just before run has fully returned; waiting makes the error and summary
    // members final before they are read.
    wait();
    if (closeProgress_)
        closeProgress_();
    // A connection lost during the run is noticed now; the reconnect is offered last.
    DbSession().SetKeepAlive(true, false);
    DbSession().KeepAlive().Idle();
    if (errorFlag_)
        ShowErrorBox(u"Ошибка при выполнении пересчета"_s, errorText_);
    DbSession().SetKeepAlive(true, true);
    TKeepAlive& keepAlive = DbSession().KeepAlive();
    if (keepAlive.ConnectionLost && keepAlive.OfferReconnect)
        keepAlive.OfferReconnect();
    // Ended is emitted before deleteLater, so its receivers can still use the object; the object
    // is deleted once control returns to the event loop.
    Q_EMIT Ended();
    deleteLater();
}

}  // namespace velmar
