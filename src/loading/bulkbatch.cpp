/*
 * Turns rows of INSERT-style SQL literals into the text of a LOAD DATA LOCAL INFILE file and
 * writes that file out. Append converts each literal through AppendField into TAB-separated,
 * LF-ended fields in text_, and IsDue tells when the batch is full. Take hands over the UTF-8
 * bytes and empties the batch, keeping its buffer. Statement builds the matching load statement,
 * routing each column with a divisor through a user variable and a SET clause. WriteBulkFile puts
 * the bytes on disk at the path the statement names.
 */
#include "loading/bulkbatch.h"

#include "base/error.h"
#include "db/sqltext.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmar {

namespace {

// The exact wrapper of a divided number literal, spaces included; AppendField recognizes only a
// literal that begins and ends with these.
const QLatin1String kRoundHead(" ROUND( ");
const QLatin1String kRoundTail(", 3 ) ");

// Accepts digits, '.' and '-' in any order and count; an empty text is refused, so no empty
// literal becomes an empty field.
bool IsNumberText(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!(c.isDigit() || c == u'.' || c == u'-'))
            return false;
    }
    return true;
}

// Only the first 100 characters go into the message, so a long string does not flood it.
[[noreturn]] void Unexpected(QStringView literal)
{
    throw TError(QStringLiteral("Значение не может быть записано в файл загрузки: ") + literal.left(100).toString());
}

}  // namespace

TBulkBatch::TBulkBatch(QString tableName, QStringList columns, QStringList divisors)
    : tableName_(std::move(tableName)), columns_(std::move(columns)), divisors_(std::move(divisors))
{
}

QString TBulkBatch::Statement(const QString& path) const
{
    QStringList targets;
    QStringList sets;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        // divisors_.value(i) is empty past the list's end, so a shorter divisor list leaves the
        // remaining columns stored as read.
        const QString divisor = divisors_.value(i);
        if (divisor.isEmpty()) {
            targets << columns_[i];
            continue;
        }
        // The number as a decimal, as the INSERT's literal is, not as a double.
        const QString variable = QStringLiteral("@v") + QString::number(i);
        targets << variable;
        sets << columns_[i] + QStringLiteral(" = ROUND( CAST(") + variable + QStringLiteral(" AS DECIMAL(65,30)) / ") +
                    divisor + QStringLiteral(", 3 )");
    }
    // The FIELDS and LINES clauses match AppendField's output: TAB between fields, LF after each
    // row, backslash escapes.
    QString sql = QStringLiteral("LOAD DATA LOCAL INFILE ") + SqlQuote(path) + QStringLiteral(" INTO TABLE ") +
                  tableName_ +
                  QStringLiteral(" CHARACTER SET utf8mb4 FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' "
                                 "LINES TERMINATED BY '\\n' (") +
                  targets.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!sets.isEmpty())
        sql += QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
    return sql;
}

void TBulkBatch::AppendField(QString& row, QStringView literal)
{
    // Only the bare NULL literal becomes the file's \N; a quoted 'NULL' takes the string branch
    // and stays text.
    if (literal == QLatin1String("NULL")) {
        row += QLatin1String("\\N");
        return;
    }
    if (literal.size() >= 2 && literal.front() == u'\'' && literal.back() == u'\'') {
        // SqlQuote's escapes (\\, \0, \n, \r, \Z) are the file's escapes too; only its
        // doubled quote and a raw TAB (a field's end in the file) differ.
        const QStringView content = literal.mid(1, literal.size() - 2);
        for (qsizetype i = 0; i < content.size(); ++i) {
            const QChar c = content[i];
            // A quote inside the content must come doubled, and one of the pair is written:
            // 'O''Neil' gives O'Neil. A lone quote throws.
            if (c == u'\'') {
                if (i + 1 >= content.size() || content[i + 1] != u'\'')
                    Unexpected(literal);
                row += c;
                ++i;
            } else if (c == u'\\') {
                if (i + 1 >= content.size())
                    Unexpected(literal);
                row += c;
                row += content[++i];
            } else if (c == u'\t') {
                row += QLatin1String("\\t");
            } else if (c == u'\n') {
                row += QLatin1String("\\n");
            } else {
                row += c;
            }
        }
        return;
    }
    // Only the dividend is written, and the divisor comes from the column's SET clause in
    // Statement. Example: " ROUND( 12.5 / 100, 3 ) " writes 12.5. A missing " / " or an empty
    // dividend throws.
    if (literal.startsWith(kRoundHead) && literal.endsWith(kRoundTail)) {
        const QStringView inner = literal.mid(kRoundHead.size(), literal.size() - kRoundHead.size() - kRoundTail.size());
        const qsizetype slash = inner.indexOf(QLatin1String(" / "));
        if (slash <= 0 || !IsNumberText(inner.left(slash)))
            Unexpected(literal);
        row += inner.left(slash);
        return;
    }
    // Any other literal must be plain number text, so expressions and function calls throw.
    if (!IsNumberText(literal))
        Unexpected(literal);
    row += literal;
}

void TBulkBatch::Append(const QStringList& values)
{
    // The reserve is made at the first row of each batch. It leaves an eighth past MaxChars for
    // the row that crosses the limit, since IsDue is checked only after a row is in.
    if (rows_ == 0 && text_.capacity() < MaxChars + MaxChars / 8)
        text_.reserve(MaxChars + MaxChars / 8);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            text_ += QLatin1Char('\t');
        AppendField(text_, values[i]);
    }
    text_ += QLatin1Char('\n');
    ++rows_;
}

bool TBulkBatch::IsDue(bool sourceExhausted) const
{
    // Once the source is exhausted, any leftover row is due; before that, either limit does it:
    // 20000 rows or 2 << 20 = 2097152 characters.
    return sourceExhausted ? rows_ > 0 : rows_ >= MaxRows || text_.size() >= MaxChars;
}

QByteArray TBulkBatch::Take()
{
    rows_ = 0;
    // The conversion reserves three bytes a character; the batch waits in the queue with
    // only what it uses. The text keeps its capacity for the next batch.
    QByteArray bytes = text_.toUtf8();
    bytes.squeeze();
    text_.truncate(0);
    return bytes;
}

void WriteBulkFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symlink at path, and O_TRUNC empties an existing file; mode 0600
    // applies only when the file is created, hence the fchmod below.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // fail closes an open descriptor before throwing, so no error path leaves it open.
    const auto fail = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        throw TError(QStringLiteral("Не удалось записать файл загрузки \"") + path + QStringLiteral("\": ") +
                     QString::fromLocal8Bit(std::strerror(error)));
    };
    if (fd < 0)
        fail(errno);
    // A file left by an earlier run may have had other permissions.
    if (::fchmod(fd, 0600) != 0)
        fail(errno);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        // An interrupted write is retried; a short write advances data and left and loops until
        // every byte is out.
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += written;
        left -= written;
    }
    // close can report a deferred write error, so its failure is thrown as well.
    if (::close(fd) != 0)
        throw TError(QStringLiteral("Не удалось записать файл загрузки \"") + path + QStringLiteral("\": ") +
                     QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace velmar
