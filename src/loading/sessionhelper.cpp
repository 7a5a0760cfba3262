#include "loading/sessionhelper.h"

#include "base/appglobals.h"
#include "base/applog.h"
#include "base/config.h"
#include "base/error.h"
#include "base/operatorprompts.h"
#include "base/utils.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

#include <atomic>

#include <unistd.h>

namespace velmar {

namespace {

const QString UploadQueueName = QStringLiteral("VelmarOtherLoading");
// While another load of this computer runs, an unattended run asks this often whether to
// start anyway.
constexpr int QueueQuestionMs = 10000;

// Queue locks held by the sessions of this process. A process never waits for itself: a
// lock file held shared cannot tell whose the holders are, so once this process is in
// the queue (an interrupted session of another list it took over, a load of its own),
// its further sessions join without waiting.
std::atomic<int> queueLocksOfThisProcess{0};

bool OtherLoadsRunning()
{
    return queueLocksOfThisProcess == 0 && MutexExists(UploadQueueName);
}

// Up to ms, or until no other load of this computer is running.
void WaitWhileQueueBusy(qint64 ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && OtherLoadsRunning())
        QThread::msleep(100);
}

// GET_LOCK of the session's server lock on the connection: true when it is ours now,
// false when another connection holds it.
bool TakeServerLock(TDbConnection& connection, const QString& name)
{
    return connection.QueryValue(QStringLiteral("SELECT GET_LOCK(") + SqlQuote(name) + QStringLiteral(", 0)"))
               .value_or(QString()) == QLatin1String("1");
}

struct TListKind {
    QString idColumn;
    QString prefix;
};

// The list tables a session can belong to; the table name also comes from session rows,
// so nothing else may reach the statements as a table name.
std::optional<TListKind> ListKindOf(const QString& table)
{
    if (table == QLatin1String("pricelist"))
        return TListKind{QStringLiteral("pricelist_id"), QStringLiteral("Прайс-лист ")};
    if (table == QLatin1String("detaillist"))
        return TListKind{QStringLiteral("detaillist_id"), QStringLiteral("Номенклатура ")};
    if (table == QLatin1String("crosslist"))
        return TListKind{QStringLiteral("crosslist_id"), QStringLiteral("Кросс ")};
    if (table == QLatin1String("replacelist"))
        return TListKind{QStringLiteral("replacelist_id"), QStringLiteral("Замены ")};
    if (table == QLatin1String("provider_article_lists"))
        return TListKind{QStringLiteral("prl_id"), QStringLiteral("Артикулы ")};
    return std::nullopt;
}

QString Quoted(int value)
{
    return QLatin1Char('\'') + QString::number(value) + QLatin1Char('\'');
}

}  // namespace

TSessionHelper::TSessionHelper(TDbConnection& connection, QString login, QString tableName,
                               int listId)
    : TSessionHelper(connection, std::move(login),
                     TRow{-1, NewGuidString(), 0, -1, 0, std::move(tableName), listId, {}}, nullptr)
{
    // Should the wait fail, the object is complete: its destructor lets the locks go.
    JoinUploadQueue();
}

TSessionHelper::TSessionHelper(TDbConnection& connection, QString login, TRow row,
                               std::unique_ptr<TNamedLock> liveLock)
    : connection_(connection),
      login_(std::move(login)),
      id_(row.id),
      guid_(std::move(row.guid)),
      loaded_(row.loaded),
      size_(row.size),
      attempts_(row.attempts),
      tableName_(std::move(row.tableName)),
      listId_(row.listId),
      file_(std::move(row.file)),
      liveLock_(std::move(liveLock))
{
    if (!liveLock_) {
        // A new GUID: nobody else can hold its locks.
        liveLock_ = std::make_unique<TNamedLock>(guid_);
        liveLock_->Lock();
        if (!TakeServerLock(connection_, ServerLockName(guid_)))
            throw TError(QStringLiteral("Не удалось взять блокировку сессии загрузки на сервере: ") +
                         ServerLockName(guid_));
    }
}

TSessionHelper::~TSessionHelper()
{
    if (queueLock_ && queueLock_->IsLocked())
        --queueLocksOfThisProcess;
    if (closed_) {
        try {
            DeleteRowAndTable();
        } catch (const std::exception& e) {
            // The row stays and is offered again at the next start; the locks go in any case.
            WriteAppLog(QStringLiteral("TSessionHelper::~TSessionHelper"), QString::fromUtf8(e.what()));
        }
    }
    // Last, so that no other machine takes over a row being removed; a kept session is
    // interrupted from now on, for every machine.
    ReleaseServerLock();
}

void TSessionHelper::DeleteRowAndTable()
{
    connection_.Execute(QStringLiteral("DELETE FROM upload_sessions WHERE id = ") + Quoted(id_));
    // Only once the row is gone: a row whose rows were dropped would resume with a gap.
    if (id_ != -1)
        connection_.Execute(QStringLiteral("DROP TABLE IF EXISTS upload_session_") + QString::number(id_));
}

void TSessionHelper::ReleaseServerLock()
{
    try {
        connection_.QueryValue(QStringLiteral("SELECT RELEASE_LOCK(") + SqlQuote(ServerLockName(guid_)) +
                               QLatin1Char(')'));
    } catch (const std::exception& e) {
        // A lost connection has released it already.
        WriteAppLog(QStringLiteral("TSessionHelper::ReleaseServerLock"), QString::fromUtf8(e.what()));
    }
}

QString TSessionHelper::ServerLockName(const QString& guid)
{
    // Server lock names are limited to 64 characters; a GUID's hex digits fit.
    static const QRegularExpression punctuation(QStringLiteral("[^0-9A-Za-z]"));
    QString digits = guid;
    digits.remove(punctuation);
    if (digits.size() > 32)
        digits = QString::fromLatin1(QCryptographicHash::hash(guid.toUtf8(), QCryptographicHash::Sha1).toHex());
    return QStringLiteral("velmar_upl_") + digits;
}

void TSessionHelper::JoinUploadQueue()
{
    if (!Config().UseUploadQueue)
        return;
    const TRunContext* automation = App().automation.get();
    if (automation && automation->IsValid()) {
        int answer = 0;
        while (answer != id::Yes && OtherLoadsRunning()) {
            QElapsedTimer asked;
            asked.start();
            answer = ShowMessageBoxTimeout(
                QStringLiteral("На компьютере уже имеются активные сессии загрузки.\nНачать загрузку немедленно?"),
                QStringLiteral("Внимание!"), mb::YesNo | mb::IconWarning | mb::TaskModal,
                QueueQuestionMs);
            // Prompts without a screen give up at once; the question still comes only
            // every ten seconds, and the wait ends as soon as the other loads do.
            if (answer != id::Yes)
                WaitWhileQueueBusy(QueueQuestionMs - asked.elapsed());
        }
    }
    // Shared: several loads may run at once when told to; only its being held matters.
    queueLock_ = std::make_unique<TNamedLock>(UploadQueueName);
    queueLock_->LockShared();
    ++queueLocksOfThisProcess;
}

void TSessionHelper::EnsureTable(TDbConnection& connection)
{
    static const QList<QPair<QString, QString>> added = {
        {QStringLiteral("created"), QStringLiteral("DATETIME NULL DEFAULT NULL")},
        {QStringLiteral("file_size"), QStringLiteral("BIGINT NULL DEFAULT NULL")},
        {QStringLiteral("file_time"), QStringLiteral("BIGINT NULL DEFAULT NULL")},
        {QStringLiteral("file_hash"), QStringLiteral("VARCHAR(64) NULL DEFAULT NULL")}};
    const QStringList present = connection.ColumnNames(QStringLiteral("upload_sessions"));
    QStringList missing;
    for (const auto& [name, type] : added) {
        if (!present.contains(name, Qt::CaseInsensitive))
            missing << QStringLiteral("ADD COLUMN ") + name + QLatin1Char(' ') + type;
    }
    if (missing.isEmpty())
        return;
    const QString sql = QStringLiteral("ALTER TABLE upload_sessions ") + missing.join(QStringLiteral(", "));
    WriteAppLog(QStringLiteral("Обновление таблицы upload_sessions"), sql);
    connection.Execute(sql);
}

QList<TSessionHelper::TRow> TSessionHelper::RowsOf(TDbConnection& connection, const QString& login)
{
    EnsureTable(connection);
    QList<TRow> rows;
    TDbQuery q = connection.Query(QStringLiteral("SELECT * FROM upload_sessions WHERE sid = ") + SqlQuote(GetUserSid()) +
                                  QStringLiteral(" and login = ") + SqlQuote(login));
    while (q.Next()) {
        TFileIdentity file;
        if (!q.IsNull(QStringLiteral("file_size")))
            file = {q.Int(QStringLiteral("file_size")), q.Int(QStringLiteral("file_time")), q.Text(QStringLiteral("file_hash"))};
        rows << TRow{int(q.Int(QStringLiteral("id"))),       q.Text(QStringLiteral("guid")),
                     int(q.Int(QStringLiteral("loaded"))),   int(q.Int(QStringLiteral("size"))),
                     int(q.Int(QStringLiteral("attempts"))), q.Text(QStringLiteral("tableName")),
                     int(q.Int(QStringLiteral("listId"))),   std::move(file)};
    }
    return rows;
}

std::unique_ptr<TSessionHelper> TSessionHelper::TakeOver(TDbConnection& connection, const QString& login,
                                                         const TRow& row)
{
    // Taking the locks is the test: a copy that started at the same moment and got there
    // first keeps the session, and the row is never resumed twice.
    auto lock = std::make_unique<TNamedLock>(row.guid);
    if (!lock->TryLock())
        return nullptr;
    // The local lock speaks for this machine only; the server lock is held by the
    // session's connection wherever it runs, and goes with that connection.
    if (!TakeServerLock(connection, ServerLockName(row.guid)))
        return nullptr;
    return std::unique_ptr<TSessionHelper>(new TSessionHelper(connection, login, row, std::move(lock)));
}

bool TSessionHelper::IsSuperseded(TDbConnection& connection, const TRow& row)
{
    const std::optional<TListKind> kind = ListKindOf(row.tableName);
    // A load committed in the second the session was made counts as later: a session
    // dropped by mistake only costs a fresh load, a stale one resumed would store old rows.
    return kind && connection
                       .QueryValue(QStringLiteral("SELECT COUNT(*) FROM upload_sessions s JOIN ") + row.tableName +
                                   QStringLiteral(" l ON l.") + kind->idColumn +
                                   QStringLiteral(" = s.listId WHERE s.id = ") + Quoted(row.id) +
                                   QStringLiteral(" AND l.refresh_date >= s.created"))
                       .value_or(QString()) != QLatin1String("0");
}

void TSessionHelper::DiscardSupersededOne()
{
    WriteAppLog(QStringLiteral("Сессия загрузки удалена"),
                QStringLiteral("id=") + QString::number(id_) + QStringLiteral(": лист загружен позже, чем начата сессия"));
    CloseSession();
}

std::unique_ptr<TSessionHelper> TSessionHelper::FindInterrupted(TDbConnection& connection,
                                                                const QString& login)
{
    for (const TRow& row : RowsOf(connection, login)) {
        // Judged once the session is ours: its list may have been saved meanwhile.
        std::unique_ptr<TSessionHelper> found = TakeOver(connection, login, row);
        if (!found)
            continue;
        if (IsSuperseded(connection, row)) {
            found->DiscardSupersededOne();
            continue;
        }
        found->JoinUploadQueue();
        return found;
    }
    return nullptr;
}

void TSessionHelper::DiscardSuperseded(TDbConnection& connection, const QString& login)
{
    // Only superseded sessions are taken, so that no other copy misses one it could resume.
    for (const TRow& row : RowsOf(connection, login)) {
        if (!IsSuperseded(connection, row))
            continue;
        if (std::unique_ptr<TSessionHelper> found = TakeOver(connection, login, row))
            found->DiscardSupersededOne();
    }
}

void TSessionHelper::StartAttempt()
{
    ++attempts_;
    if (id_ == -1) {
        connection_.Execute(
            QStringLiteral("INSERT INTO upload_sessions (sid, login, guid, loaded, size, attempts, "
                           "tableName, listId, created) VALUES (") +
            SqlQuote(GetUserSid()) + QStringLiteral(", ") + SqlQuote(login_) + QStringLiteral(", ") +
            SqlQuote(guid_) + QStringLiteral(", ") + Quoted(loaded_) + QStringLiteral(", ") +
            Quoted(size_) + QStringLiteral(", ") + Quoted(attempts_) + QStringLiteral(", ") +
            SqlQuote(tableName_) + QStringLiteral(", ") + Quoted(listId_) + QStringLiteral(", NOW())"));
        id_ = connection_
                  .QueryValue(QStringLiteral("SELECT LAST_INSERT_ID() FROM upload_sessions LIMIT 1"))
                  .value_or(QStringLiteral("-1"))
                  .toInt();
    } else {
        connection_.Execute(QStringLiteral("UPDATE upload_sessions SET attempts = ") +
                            Quoted(attempts_) + QStringLiteral(" WHERE id = ") + Quoted(id_));
    }
}

void TSessionHelper::SetSize(int rows)
{
    if (size_ == -1) {
        size_ = rows;
        // Kept in the row too, so that a resume notices a file that changed meanwhile
        // instead of skipping the wrong rows.
        if (id_ != -1)
            connection_.Execute(QStringLiteral("UPDATE upload_sessions SET size = ") + Quoted(size_) +
                                QStringLiteral(" WHERE id = ") + Quoted(id_));
    } else if (rows != size_)
        throw TError(QStringLiteral("Размер ранее загружаемого и текущего прайса не совпадает"));
}

bool TSessionHelper::SetFile(const TFileIdentity& file)
{
    if (file_.IsKnown() ? file_ != file : loaded_ > 0)
        return false;
    file_ = file;
    if (id_ != -1)
        connection_.Execute(QStringLiteral("UPDATE upload_sessions SET file_size = ") + QString::number(file.size) +
                            QStringLiteral(", file_time = ") + QString::number(file.modifiedMs) +
                            QStringLiteral(", file_hash = ") + SqlQuote(file.hash) + QStringLiteral(" WHERE id = ") +
                            Quoted(id_));
    return true;
}

bool TSessionHelper::MayResumeWith(const TFileIdentity& now) const
{
    if (!file_.IsKnown())
        return loaded_ == 0;
    return file_.size == now.size && file_.modifiedMs == now.modifiedMs;
}

void TSessionHelper::Restart()
{
    DeleteRowAndTable();
    id_ = -1;
    loaded_ = 0;
    size_ = -1;
    attempts_ = 0;
    file_ = {};
    StartAttempt();
}

void TSessionHelper::LogChangedFile(const QString& fileName, const TFileIdentity& now) const
{
    WriteAppLog(QStringLiteral("Сессия загрузки удалена"),
                QStringLiteral("id=") + QString::number(id_) + QStringLiteral(": файл ") + fileName +
                    QStringLiteral(" изменился после прерванной загрузки (") +
                    (file_.IsKnown() ? file_.Difference(now) : QStringLiteral("сессия не записала свой файл")) +
                    QStringLiteral("), он загружается заново"));
}

QString TSessionHelper::ProgressStatement(int rows)
{
    loaded_ = rows;
    return QStringLiteral("UPDATE upload_sessions SET loaded = ") + Quoted(rows) +
           QStringLiteral(" WHERE id = ") + Quoted(id_);
}

void TSessionHelper::CloseSession()
{
    WriteAppLog(QStringLiteral("TSessionHelper::CloseSession"),
                QStringLiteral("loaded=") + QString::number(loaded_) + QStringLiteral(", size=") +
                    QString::number(size_));
    closed_ = true;
}

QString TSessionHelper::ListIdColumn() const
{
    const std::optional<TListKind> kind = ListKindOf(tableName_);
    if (!kind)
        throw TError(QStringLiteral("TListData::GetListIdFieldName: '") + tableName_ +
                     QStringLiteral("' - неизвестное имя таблицы"));
    return kind->idColumn;
}

bool TSessionHelper::ListExists()
{
    const QString idColumn = ListIdColumn();
    const QString count =
        connection_
            .QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") + tableName_ + QStringLiteral(" WHERE ") +
                        idColumn + QStringLiteral(" = ") + Quoted(listId_))
            .value_or(QStringLiteral("0"));
    return count.toLongLong() > 0;
}

QPair<QString, QString> TSessionHelper::FileAndTable()
{
    const QString idColumn = ListIdColumn();
    TDbQuery q = connection_.Query(
        QStringLiteral("SELECT d.filename AS fn, p.tablename AS tn, p.datafile_id AS df_id FROM ") +
        tableName_ + QStringLiteral(" p INNER JOIN datafile d on p.datafile_id = d.datafile_id WHERE p.") +
        idColumn + QStringLiteral(" = ") + Quoted(listId_));
    if (!q.Next())
        return {};
    return {q.Text(QStringLiteral("fn")), q.Text(QStringLiteral("tn"))};
}

QString TSessionHelper::Describe()
{
    const auto [fileName, table] = FileAndTable();
    return ListKindOf(tableName_)->prefix + fileName + QStringLiteral(" (") + table +
           QStringLiteral(") ");
}

QString TSessionHelper::DataFileName()
{
    // The data file record keeps the name as typed; the loader reads it trimmed.
    return FileAndTable().first.trimmed();
}

QString TSessionHelper::GetUserSid()
{
    // A throwing initialiser leaves the value unset: the next call tries again.
    static const QString sid = [] {
        const QString host = QSysInfo::machineHostName();
        if (host.isEmpty())
            throw TError(QStringLiteral("Не удалось получить SID пользователя."));
        const QString value = QStringLiteral("uid:") + QString::number(::getuid()) +
                              QLatin1Char('@') + host;
        WriteAppLog(QStringLiteral("GetSid"), value);
        return value;
    }();
    return sid;
}

}  // namespace velmar
