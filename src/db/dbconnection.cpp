/*
 * Wraps a SOCI session opened over ODBC, adding a forward-only query cursor, a thread guard and a
 * guard on the open transaction. Open records the calling thread. Session then refuses any thread
 * other than the one recorded in user_, and Execute, Query and the transaction calls all go
 * through Session. While a transaction is open, statements that would commit it implicitly are
 * refused unless implicitCommitsAllowed_ is non-zero. TDbQuery owns a SOCI rowset, steps through
 * it with Next and converts the current row's columns to text, integers, doubles or date-times.
 * SOCI errors become TDbError carrying the server message only.
 */
#include "db/dbconnection.h"

#include "db/odbcconnection.h"
#include "db/sqltext.h"

#include <soci/soci.h>

#include <QRegularExpression>

#include <ctime>

namespace velmar {

namespace {

// The server's message alone: the driver layer would append the whole statement, which
// for a batch is far too long for an error box or a list's load_comment.
[[noreturn]] void Rethrow(const std::exception& e)
{
    // The dynamic_cast picks out SOCI errors, whose get_error_message omits the statement. Any
    // other exception keeps its what() text.
    if (const auto* soci = dynamic_cast<const soci::soci_error*>(&e))
        throw TDbError(QString::fromUtf8(soci->get_error_message()));
    throw TDbError(QString::fromUtf8(e.what()));
}

QDateTime FromTm(const std::tm& t)
{
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                     QTime(t.tm_hour, t.tm_min, t.tm_sec));
}

}  // namespace

struct TDbQuery::Cursor {
    // rows must be declared before it, since it is initialised from the moved-in rowset's begin().
    explicit Cursor(soci::rowset<soci::row>&& r) : rows(std::move(r)), it(rows.begin()) {}
    soci::rowset<soci::row> rows;
    soci::rowset<soci::row>::const_iterator it;
    // Tells the first Next, which stays on the row begin() already fetched, apart from later
    // calls, which advance.
    bool started = false;
};

TDbQuery::TDbQuery(std::unique_ptr<Cursor> cursor) : cursor_(std::move(cursor))
{
    // Column names are known before the first row is read.
    if (cursor_->it != cursor_->rows.end()) {
        // Names come from the first row, so an empty result has no column names and ColumnCount is
        // 0.
        const soci::row& r = *cursor_->it;
        for (std::size_t i = 0; i < r.size(); ++i)
            columns_ << QString::fromStdString(r.get_properties(i).get_name());
    }
}

TDbQuery::TDbQuery(TDbQuery&&) noexcept = default;
TDbQuery& TDbQuery::operator=(TDbQuery&&) noexcept = default;
TDbQuery::~TDbQuery() = default;

bool TDbQuery::Next()
{
    try {
        // Once the end is reached, further calls keep returning false without advancing.
        if (cursor_->started && cursor_->it != cursor_->rows.end())
            ++cursor_->it;
        cursor_->started = true;
        return cursor_->it != cursor_->rows.end();
    } catch (const soci::soci_error& e) {
        // Advancing fetches from the server, so a fetch error surfaces here as TDbError.
        Rethrow(e);
    }
}

int TDbQuery::ColumnCount() const
{
    return int(columns_.size());
}

int TDbQuery::ColumnIndex(const QString& name) const
{
    for (int i = 0; i < columns_.size(); ++i) {
        // Names are matched regardless of case. With duplicate names, the first one wins.
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TDbQuery::Checked(const QString& column) const
{
    const int i = ColumnIndex(column);
    if (i < 0)
        throw TDbError(QStringLiteral("Нет поля ") + column);
    return i;
}

const soci::row& TDbQuery::Row() const
{
    // Reading before the first Next or after the last row throws instead of dereferencing end().
    if (!cursor_->started || cursor_->it == cursor_->rows.end())
        throw TDbError(QStringLiteral("Нет текущей записи"));
    return *cursor_->it;
}

bool TDbQuery::IsNull(int column) const
{
    return Row().get_indicator(std::size_t(column)) == soci::i_null;
}

QString TDbQuery::Text(int column) const
{
    const soci::row& r = Row();
    const auto i = std::size_t(column);
    if (r.get_indicator(i) == soci::i_null)
        return QString();
    // Each SOCI type is turned into text. Doubles keep 15 significant digits, so 0.1 prints as
    // "0.1". Dates use the same format that DateTime parses back.
    switch (r.get_properties(i).get_data_type()) {
    case soci::dt_string:
    case soci::dt_xml:
    case soci::dt_blob:
        return QString::fromStdString(r.get<std::string>(i));
    case soci::dt_integer:
        return QString::number(r.get<int>(i));
    case soci::dt_long_long:
        return QString::number(r.get<long long>(i));
    case soci::dt_unsigned_long_long:
        return QString::number(r.get<unsigned long long>(i));
    case soci::dt_double:
        return QString::number(r.get<double>(i), 'g', 15);
    case soci::dt_date:
        return FromTm(r.get<std::tm>(i)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Data types not listed above give an empty string.
    return QString();
}

qint64 TDbQuery::Int(int column) const
{
    const soci::row& r = Row();
    const auto i = std::size_t(column);
    if (r.get_indicator(i) == soci::i_null)
        return 0;
    switch (r.get_properties(i).get_data_type()) {
    case soci::dt_integer:
        return r.get<int>(i);
    case soci::dt_long_long:
        return r.get<long long>(i);
    case soci::dt_unsigned_long_long:
        return qint64(r.get<unsigned long long>(i));
    case soci::dt_double:
        // The cast truncates toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
        return qint64(r.get<double>(i));
    default:
        // Text is trimmed and parsed. Text that is not a number gives 0.
        return Text(column).trimmed().toLongLong();
    }
}

double TDbQuery::Double(int column) const
{
    const soci::row& r = Row();
    const auto i = std::size_t(column);
    if (r.get_indicator(i) == soci::i_null)
        return 0;
    switch (r.get_properties(i).get_data_type()) {
    case soci::dt_double:
        return r.get<double>(i);
    case soci::dt_integer:
    case soci::dt_long_long:
    case soci::dt_unsigned_long_long:
        return double(Int(column));
    default:
        // Text is trimmed and parsed. Text that is not a number gives 0.
        return Text(column).trimmed().toDouble();
    }
}

QDateTime TDbQuery::DateTime(int column) const
{
    const soci::row& r = Row();
    const auto i = std::size_t(column);
    if (r.get_indicator(i) == soci::i_null)
        return QDateTime();
    if (r.get_properties(i).get_data_type() == soci::dt_date)
        return FromTm(r.get<std::tm>(i));
    // Text that does not match the format gives an invalid QDateTime.
    return QDateTime::fromString(Text(column), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

TDbConnection::TDbConnection() = default;
TDbConnection::~TDbConnection() = default;

void TDbConnection::Open(const QString& connectionString)
{
    // Close runs first, so reopening from another thread throws in CheckUser before anything is
    // replaced.
    Close();
    // The calling thread becomes the holder that CheckUser compares against.
    user_.store(std::this_thread::get_id());
    try {
        session_ = OpenOdbcSession(connectionString);
    } catch (const std::exception& e) {
        Rethrow(e);
    }
}

void TDbConnection::Close()
{
    if (session_)
        CheckUser();
    session_.reset();
    // Dropping the session ends any transaction flag, so CheckTransactionKept stops refusing
    // statements.
    inTransaction_ = false;
}

bool TDbConnection::IsOpen() const
{
    return session_ != nullptr;
}

bool TDbConnection::HeldByAnotherThread() const
{
    const std::thread::id user = user_.load();
    // A default-constructed id means no thread holds the connection.
    return user != std::thread::id() && user != std::this_thread::get_id();
}

void TDbConnection::CheckUser() const
{
    if (HeldByAnotherThread()) {
        qCritical("a database connection was used by a thread while another one held it");
        throw TDbError(QStringLiteral("Соединение с базой данных занято другой операцией"));
    }
}

soci::session& TDbConnection::Session()
{
    if (!session_)
        throw TDbError(QStringLiteral("Нет соединения с базой данных"));
    CheckUser();
    return *session_;
}

bool TDbConnection::CommitsImplicitly(QStringView sql)
{
    // Leading blanks and comments do not hide the statement's first words.
    static const QRegularExpression lead(QStringLiteral(R"(\A(?:\s+|/\*.*?\*/|(?:--|#)[^\n]*(?:\n|\z))*)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    // Matches statements that end a transaction by themselves. CREATE and DROP count unless
    // followed by TEMPORARY, so DROP TEMPORARY TABLE t passes while DROP TABLE t matches. SET
    // AUTOCOMMIT matches only with 1 or ON.
    static const QRegularExpression commits(
        QStringLiteral(R"(\A(?:(?:ALTER|RENAME|TRUNCATE|GRANT|REVOKE|ANALYZE|OPTIMIZE|REPAIR|FLUSH|INSTALL|UNINSTALL|)"
                       R"(BEGIN|(?:UN)?LOCK\s+TABLES?|START\s+TRANSACTION|(?:LOAD|CACHE)\s+INDEX)\b|)"
                       R"(SET\s+(?:SESSION\s+|@@(?:SESSION\.)?)?AUTOCOMMIT\s*=\s*(?:1|ON)\b|)"
                       R"((?:CREATE|DROP)\b(?!\s+(?:OR\s+REPLACE\s+)?TEMPORARY\b)))"),
        QRegularExpression::CaseInsensitiveOption);
    const qsizetype start = lead.match(sql).capturedLength();
    return commits.match(sql.mid(start)).hasMatch();
}

void TDbConnection::CheckTransactionKept(const QString& sql) const
{
    // Refused only while a transaction is open and no caller has allowed implicit commits. The
    // message quotes at most 200 characters of the statement.
    if (inTransaction_ && implicitCommitsAllowed_.load() == 0 && CommitsImplicitly(sql))
        throw TDbError(QStringLiteral("Оператор завершил бы транзакцию загрузки неявно и отменён: ") +
                       sql.left(200));
}

qint64 TDbConnection::Execute(const QString& sql)
{
    soci::session& s = Session();
    CheckTransactionKept(sql);
    try {
        // The statement executes and fetches in one step, and the affected-row count is returned.
        soci::statement st = (s.prepare << sql.toStdString());
        st.execute(true);
        return st.get_affected_rows();
    } catch (const soci::soci_error& e) {
        Rethrow(e);
    }
}

TDbQuery TDbConnection::Query(const QString& sql)
{
    soci::session& s = Session();
    CheckTransactionKept(sql);
    try {
        // The rowset executes at construction, so a statement error arrives here and a later fetch
        // error arrives in Next.
        soci::rowset<soci::row> rows = (s.prepare << sql.toStdString());
        return TDbQuery(std::make_unique<TDbQuery::Cursor>(std::move(rows)));
    } catch (const soci::soci_error& e) {
        Rethrow(e);
    }
}

std::optional<QString> TDbConnection::QueryValue(const QString& sql)
{
    TDbQuery q = Query(sql);
    // An empty result, a result without columns or a NULL in the first column gives nullopt. Any
    // further columns or rows are ignored.
    if (!q.Next() || q.ColumnCount() == 0 || q.IsNull(0))
        return std::nullopt;
    return q.Text(0);
}

QStringList TDbConnection::ColumnNames(const QString& table)
{
    QStringList names;
    // The table name reaches the SQL only through SqlQuote.
    for (TDbQuery q = Query(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE "
                                           "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ") +
                            SqlQuote(table) + QStringLiteral(" ORDER BY ORDINAL_POSITION"));
         q.Next();)
        names << q.Text(0);
    return names;
}

void TDbConnection::BeginTransaction()
{
    try {
        Session().begin();
        // The flag is set only after begin succeeds. Commit and Rollback clear it only after they
        // succeed, so a failed commit leaves it set.
        inTransaction_ = true;
    } catch (const soci::soci_error& e) {
        Rethrow(e);
    }
}

void TDbConnection::Commit()
{
    try {
        Session().commit();
        inTransaction_ = false;
    } catch (const soci::soci_error& e) {
        Rethrow(e);
    }
}

void TDbConnection::Rollback()
{
    try {
        Session().rollback();
        inTransaction_ = false;
    } catch (const soci::soci_error& e) {
        Rethrow(e);
    }
}

}  // namespace velmar
