#include "viewers/textcursor.h"

#include <sql.h>
#include <sqlext.h>

#include <vector>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's wide characters are UTF-16");

const SQLWCHAR* Wide(const QString& text)
{
    return reinterpret_cast<const SQLWCHAR*>(text.utf16());
}

QString Diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    QStringList texts;
    SQLWCHAR state[6];
    SQLWCHAR message[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1;
         SQLGetDiagRecW(type, handle, i, state, &native, message, SQLSMALLINT(std::size(message)), &length) ==
         SQL_SUCCESS;
         ++i)
        texts << QString::fromUtf16(reinterpret_cast<const char16_t*>(message),
                                    qMin<qsizetype>(length, qsizetype(std::size(message)) - 1));
    return texts.isEmpty() ? u"ODBC error"_s : texts.join(u'\n');
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle)
{
    if (!SQL_SUCCEEDED(rc))
        throw TDbError(Diagnostics(type, handle));
}

}  // namespace

TTextCursor::TTextCursor() = default;

TTextCursor::~TTextCursor()
{
    Close();
}

void TTextCursor::Open(const QString& connectionString)
{
    Close();
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw TDbError(u"ODBC: no environment"_s);
    env_ = env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env);
    dbc_ = dbc;
    SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    const QString text = connectionString;
    SQLWCHAR out[16];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, const_cast<SQLWCHAR*>(Wide(text)), SQL_NTS, out,
                                           SQLSMALLINT(std::size(out)), &outLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        const QString error = Diagnostics(SQL_HANDLE_DBC, dbc);
        Close();
        throw TDbError(error);
    }
}

void TTextCursor::Execute(const QString& sql)
{
    if (!dbc_)
        throw TDbError(u"ODBC: not connected"_s);
    if (stmt_) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        stmt_ = nullptr;
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), SQL_HANDLE_DBC, dbc_);
    stmt_ = stmt;
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
    Check(SQLExecDirectW(stmt, const_cast<SQLWCHAR*>(Wide(sql)), SQL_NTS), SQL_HANDLE_STMT, stmt);
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt);
    columns_.clear();
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SQLWCHAR name[256];
        SQLSMALLINT length = 0;
        Check(SQLColAttributeW(stmt, SQLUSMALLINT(i), SQL_DESC_LABEL, name, sizeof(name), &length, nullptr),
              SQL_HANDLE_STMT, stmt);
        columns_ << QString::fromUtf16(reinterpret_cast<const char16_t*>(name),
                                       qMin<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), 255));
    }
}

bool TTextCursor::Next(QStringList& values)
{
    values.clear();
    if (!stmt_ || columns_.isEmpty())
        return false;
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA)
        return false;
    Check(rc, SQL_HANDLE_STMT, stmt_);
    std::vector<char16_t> buffer(4096);
    for (qsizetype c = 0; c < columns_.size(); ++c) {
        QString value;
        bool null = false;
        // Long values come in parts; each part ends with a terminating zero.
        for (;;) {
            SQLLEN length = 0;
            const SQLRETURN part = SQLGetData(stmt_, SQLUSMALLINT(c + 1), SQL_C_WCHAR, buffer.data(),
                                              SQLLEN(buffer.size() * sizeof(char16_t)), &length);
            if (part == SQL_NO_DATA)
                break;
            Check(part, SQL_HANDLE_STMT, stmt_);
            if (length == SQL_NULL_DATA) {
                null = true;
                break;
            }
            const qsizetype room = qsizetype(buffer.size()) - 1;
            const qsizetype chars =
                length == SQL_NO_TOTAL ? room : qMin<qsizetype>(length / qsizetype(sizeof(char16_t)), room);
            value += QStringView(buffer.data(), chars);
            if (part == SQL_SUCCESS)
                break;
        }
        values << (null ? QString() : value.isNull() ? u""_s : value);
    }
    return true;
}

void TTextCursor::Close()
{
    if (stmt_)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (dbc_) {
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_)
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    stmt_ = dbc_ = env_ = nullptr;
    columns_.clear();
}

}  // namespace velmar
