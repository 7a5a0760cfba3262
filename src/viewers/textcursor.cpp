/*
 * Streams a query's rows as text through the MySQL client library, on a session opened from an
 * ODBC-style connection string. OdbcAttributes splits that string into upper-case names and
 * values, and Open connects with them and makes the session read-only. Execute sends the statement
 * and reads only its column names; Next then pulls one row at a time. Open must come before
 * Execute, and Execute before Next. Close is also run by the destructor and by Open, and it frees
 * the result before the connection.
 */
#include "viewers/textcursor.h"

#include <mysql.h>

namespace velmar {

using namespace Qt::StringLiterals;

QMap<QString, QString> OdbcAttributes(const QString& connectionString)
{
    QMap<QString, QString> attributes;
    qsizetype i = 0;
    const qsizetype size = connectionString.size();
    while (i < size) {
        // A segment without '=' ends the parsing, and whatever follows it is ignored.
        const qsizetype eq = connectionString.indexOf(u'=', i);
        if (eq < 0)
            break;
        // Names are trimmed and upper-cased, so "uid = x" and "UID=x" both land under UID; a later
        // duplicate replaces an earlier one.
        const QString name = connectionString.mid(i, eq - i).trimmed().toUpper();
        QString value;
        i = eq + 1;
        // A braced value runs to the first single '}', "}}" inside it stands for one '}', and
        // semicolons inside the braces are kept.
        if (i < size && connectionString[i] == u'{') {
            for (++i; i < size; ++i) {
                if (connectionString[i] == u'}') {
                    if (i + 1 < size && connectionString[i + 1] == u'}') {
                        value += u'}';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += connectionString[i];
            }
            // Anything between the closing brace and the next ';' is dropped.
            const qsizetype end = connectionString.indexOf(u';', i);
            i = end < 0 ? size : end + 1;
        } else {
            const qsizetype end = connectionString.indexOf(u';', i);
            // An unbraced value is kept as written up to the ';', blanks included.
            value = connectionString.mid(i, (end < 0 ? size : end) - i);
            i = end < 0 ? size : end + 1;
        }
        if (!name.isEmpty())
            attributes.insert(name, value);
    }
    return attributes;
}

struct TTextCursor::TImpl {
    MYSQL* mysql = nullptr;
    MYSQL_RES* result = nullptr;

    // Throws the client library's text for the last failure on this handle.
    [[noreturn]] void Fail() const { throw TDbError(QString::fromUtf8(mysql_error(mysql))); }
};

TTextCursor::TTextCursor() = default;

TTextCursor::~TTextCursor()
{
    Close();
}

void TTextCursor::Open(const QString& connectionString)
{
    Close();
    const QMap<QString, QString> a = OdbcAttributes(connectionString);
    impl_ = new TImpl;
    impl_->mysql = mysql_init(nullptr);
    if (!impl_->mysql) {
        Close();
        throw TDbError(u"Out of memory"_s);
    }
    // Set before connecting so that the session sends utf8mb4 texts, which Next and Execute read
    // back with fromUtf8.
    mysql_optionsv(impl_->mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray host = a.value(u"SERVER"_s, u"127.0.0.1"_s).toUtf8();
    const QByteArray user = a.value(u"UID"_s, a.value(u"USER"_s)).toUtf8();
    const QByteArray password = a.value(u"PWD"_s, a.value(u"PASSWORD"_s)).toUtf8();
    const QByteArray database = a.value(u"DATABASE"_s).toUtf8();
    const QByteArray socket = a.value(u"SOCKET"_s).toUtf8();
    const unsigned port = a.value(u"PORT"_s, u"3306"_s).toUInt();
    if (!mysql_real_connect(impl_->mysql, host.constData(), user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : database.constData(), port,
                            socket.isEmpty() ? nullptr : socket.constData(), 0)) {
        // The message is copied before Close, which closes the handle mysql_error reads from.
        const QString error = QString::fromUtf8(mysql_error(impl_->mysql));
        Close();
        throw TDbError(error);
    }
    // The export only reads; a template that writes is refused by the server.
    if (mysql_query(impl_->mysql, "SET SESSION TRANSACTION READ ONLY") != 0)
        impl_->Fail();
}

void TTextCursor::Execute(const QString& sql)
{
    if (!impl_)
        throw TDbError(u"Not connected"_s);
    // A result left from a previous Execute is freed first, because the library accepts no new
    // query while an unbuffered result is pending.
    if (impl_->result) {
        mysql_free_result(impl_->result);
        impl_->result = nullptr;
    }
    columns_.clear();
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(impl_->mysql, text.constData(), static_cast<unsigned long>(text.size())) != 0)
        impl_->Fail();
    // mysql_use_result fetches rows only as they are read. A null here with a field count of zero
    // is a statement without a result set, not an error.
    impl_->result = mysql_use_result(impl_->mysql);
    if (!impl_->result) {
        if (mysql_field_count(impl_->mysql) != 0)
            impl_->Fail();
        return;
    }
    const unsigned count = mysql_num_fields(impl_->result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(impl_->result);
    for (unsigned i = 0; i < count; ++i)
        columns_ << QString::fromUtf8(fields[i].name, fields[i].name_length);
}

bool TTextCursor::Next(QStringList& values)
{
    values.clear();
    if (!impl_ || !impl_->result)
        return false;
    // A null row means either the end of the result or a failed read; mysql_errno tells the two
    // apart.
    MYSQL_ROW row = mysql_fetch_row(impl_->result);
    if (!row) {
        if (mysql_errno(impl_->mysql) != 0)
            impl_->Fail();
        return false;
    }
    const unsigned long* lengths = mysql_fetch_lengths(impl_->result);
    for (qsizetype i = 0; i < columns_.size(); ++i)
        values << (!row[i] ? QString() : lengths[i] == 0 ? u""_s : QString::fromUtf8(row[i], qsizetype(lengths[i])));
    return true;
}

void TTextCursor::Close()
{
    // A second call finds impl_ null and only clears the names.
    if (impl_) {
        if (impl_->result)
            mysql_free_result(impl_->result);
        if (impl_->mysql)
            mysql_close(impl_->mysql);
        delete impl_;
        impl_ = nullptr;
    }
    columns_.clear();
}

}  // namespace velmar
