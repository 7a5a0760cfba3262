#include "sources/textreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <array>
#include <cstring>
#include <vector>

namespace velmar {

namespace {

using TCodeTable = std::array<char16_t, 256>;

// Each byte of a single-byte code page as its character.
TCodeTable MakeCodeTable(const QByteArray& codec)
{
    TCodeTable table{};
    QStringDecoder decoder(codec.constData());
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const QString c = decoder.decode(QByteArrayView(&byte, 1));
        table[b] = c.size() == 1 ? c[0].unicode() : u'?';
    }
    return table;
}

QString PositionalName(qsizetype index)
{
    return QLatin1Char('F') + QString::number(index + 1);
}

// One field of the record being read: where its bytes are in the buffer, and whether
// doubled quotes inside it still have to be made single.
struct TField {
    qsizetype begin = 0;
    qsizetype length = 0;
    bool doubledQuotes = false;
};

// Splits a delimited file into records, reading it in large blocks. A record's fields
// point into the block, which is kept whole until the next record is asked for.
class TDelimitedParser {
public:
    TDelimitedParser(const QString& path, const TTextLayout& layout) : file_(path), layout_(layout)
    {
        if (!file_.open(QIODevice::ReadOnly))
            throw TSourceError(QStringLiteral("Не удаётся открыть файл \"%1\": %2").arg(path, file_.errorString()));
        buffer_.resize(static_cast<size_t>(qBound<qint64>(4096, file_.size() + 1, kBlock)));
    }

    QString Path() const { return file_.fileName(); }
    qint64 RecordNumber() const { return record_; }

    // The next non-blank record's fields; false at the end of the file.
    bool Next(std::vector<TField>& fields)
    {
        for (;;) {
            const Outcome outcome = Parse(fields);
            if (outcome == Outcome::Record) {
                ++record_;
                if (fields.size() == 1 && fields[0].length == 0 && !quotedEmpty_)
                    continue;  // a blank line
                return true;
            }
            if (outcome == Outcome::End)
                return false;
            Refill();
        }
    }

    const char* Data() const { return buffer_.data(); }

private:
    enum class Outcome { Record, NeedMore, End };
    static constexpr qsizetype kBlock = 1 << 20;
    // A record longer than this is refused rather than held in memory.
    static constexpr qsizetype kMaxRecord = qsizetype(64) << 20;

    // Reads one record starting at pos_. NeedMore leaves pos_ where it was.
    Outcome Parse(std::vector<TField>& fields)
    {
        fields.clear();
        quotedEmpty_ = false;
        const char* data = buffer_.data();
        const qsizetype end = end_;
        qsizetype p = pos_;
        if (p >= end)
            return eof_ ? Outcome::End : Outcome::NeedMore;
        const char delimiter = layout_.delimiter;
        const char quote = layout_.quote;
        for (;;) {
            TField field;
            if (quote && p < end && data[p] == quote) {
                field.begin = ++p;
                for (;;) {
                    const void* q = std::memchr(data + p, quote, static_cast<size_t>(end - p));
                    if (!q) {
                        if (!eof_)
                            return NeedMoreOrTooLong(end - field.begin, 2 * TTextReader::kMaxFieldChars);
                        p = end;  // a quote left open runs to the end of the file
                        break;
                    }
                    p = static_cast<const char*>(q) - data;
                    if (p + 1 < end && data[p + 1] == quote) {
                        field.doubledQuotes = true;
                        p += 2;
                        continue;
                    }
                    if (p + 1 >= end && !eof_)
                        return NeedMoreOrTooLong(end - field.begin, 2 * TTextReader::kMaxFieldChars);
                    break;
                }
                field.length = qMin(p, end) - field.begin;
                if (field.length > 2 * TTextReader::kMaxFieldChars)
                    TooLong();
                if (p < end)
                    ++p;  // the closing quote
                // Anything between the closing quote and the delimiter is dropped.
                while (p < end && data[p] != delimiter && data[p] != '\n' && data[p] != '\r')
                    ++p;
                if (field.length == 0)
                    quotedEmpty_ = true;
            } else {
                field.begin = p;
                while (p < end && data[p] != delimiter && data[p] != '\n' && data[p] != '\r')
                    ++p;
                field.length = p - field.begin;
            }
            if (p >= end && !eof_)
                return NeedMoreOrTooLong(end - pos_, kMaxRecord);
            fields.push_back(field);
            if (p >= end) {
                pos_ = p;
                return Outcome::Record;
            }
            if (data[p] == delimiter) {
                ++p;
                continue;
            }
            // A line ends with CR LF, LF or a lone CR.
            if (data[p] == '\r') {
                if (p + 1 >= end && !eof_)
                    return NeedMoreOrTooLong(end - pos_, kMaxRecord);
                if (p + 1 < end && data[p + 1] == '\n')
                    ++p;
            }
            pos_ = p + 1;
            return Outcome::Record;
        }
    }

    Outcome NeedMoreOrTooLong(qsizetype length, qsizetype limit)
    {
        if (length > limit)
            TooLong();
        return Outcome::NeedMore;
    }

    [[noreturn]] void TooLong() const
    {
        throw TSourceError(QStringLiteral("Файл \"%1\", строка %2: поле длиннее %3 символов. Возможно, в "
                                          "файле не закрыта кавычка.")
                               .arg(file_.fileName())
                               .arg(record_ + 1)
                               .arg(TTextReader::kMaxFieldChars));
    }

    // Keeps the unread part of the block and reads more after it.
    void Refill()
    {
        const qsizetype rest = end_ - pos_;
        if (pos_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + pos_, static_cast<size_t>(rest));
            pos_ = 0;
            end_ = rest;
        }
        if (static_cast<qsizetype>(buffer_.size()) - end_ < static_cast<qsizetype>(buffer_.size()) / 2)
            buffer_.resize(buffer_.size() * 2);
        const qint64 n = file_.read(buffer_.data() + end_, static_cast<qint64>(buffer_.size()) - end_);
        if (n < 0)
            throw TSourceError(QStringLiteral("Ошибка чтения файла \"%1\": %2").arg(file_.fileName(), file_.errorString()));
        end_ += n;
        eof_ = n == 0;
    }

    QFile file_;
    TTextLayout layout_;
    std::vector<char> buffer_;
    qsizetype pos_ = 0;
    qsizetype end_ = 0;
    bool eof_ = false;
    bool quotedEmpty_ = false;
    qint64 record_ = 0;
};

class TTextCursor : public TSourceCursor {
public:
    TTextCursor(const QString& path, const TTextLayout& layout)
        : parser_(path, layout), layout_(layout), utf8_(layout.Utf8()), table_(MakeCodeTable(layout.codec))
    {
        if (layout.header && parser_.Next(fields_)) {
            QSet<QString> seen;
            for (size_t i = 0; i < fields_.size(); ++i) {
                QString name;
                Decode(fields_[i], name);
                name = name.trimmed();
                if (name.isEmpty() || seen.contains(name.toLower()))
                    name = PositionalName(static_cast<qsizetype>(i));
                seen.insert(name.toLower());
                columns_.push_back(name);
            }
        }
        // The rows may be wider than the header line (a title above the real header) or,
        // without a header, than their first one.
        TDelimitedParser scan(path, layout);
        std::vector<TField> fields;
        if (layout.header)
            scan.Next(fields);
        const int rows = layout.RowsToScan();
        for (int n = 0; (rows == 0 || n < rows) && scan.Next(fields); ++n)
            Widen(fields.size());
        // Columns the format names: their names win over the header's, their types decide
        // what their cells hold.
        for (qsizetype i = 0; i < layout.columns.size(); ++i) {
            if (layout.columns[i].type != TTextColumnType::Text)
                typed_ = true;
            if (layout.columns[i].name.isEmpty())
                continue;
            Widen(static_cast<size_t>(i) + 1);
            columns_[i] = layout.columns[i].name;
        }
    }

    bool Next() override
    {
        if (!parser_.Next(fields_))
            return false;
        // A row wider than every one before it brings its columns into the table.
        Widen(fields_.size());
        const size_t n = fields_.size();
        if (row_.size() < static_cast<size_t>(columns_.size()))
            row_.resize(static_cast<size_t>(columns_.size()));
        for (size_t i = 0; i < n; ++i)
            Decode(fields_[i], row_[i]);
        for (size_t i = n; i < row_.size(); ++i)
            row_[i].clear();
        if (typed_) {
            for (qsizetype i = 0; i < layout_.columns.size() && static_cast<size_t>(i) < n; ++i)
                row_[i] = TypedCellValue(row_[i], layout_.columns[i].type, layout_);
        }
        return true;
    }

    QString Value(int column) const override
    {
        return column >= 0 && static_cast<size_t>(column) < row_.size() ? row_[static_cast<size_t>(column)] : QString();
    }

private:
    void Widen(size_t width)
    {
        while (static_cast<size_t>(columns_.size()) < width)
            columns_.push_back(PositionalName(columns_.size()));
    }

    // The field's bytes as text, written into target's own storage when it can be reused.
    void Decode(const TField& field, QString& target) const
    {
        const char* bytes = parser_.Data() + field.begin;
        if (field.length == 0) {
            target.clear();
            return;
        }
        qsizetype n = 0;
        if (utf8_) {
            target = QString::fromUtf8(bytes, field.length);
            if (field.doubledQuotes)
                target.replace(QString(2, QLatin1Char(quote_)), QString(QLatin1Char(quote_)));
            n = target.size();
        } else {
            target.resize(field.length);
            char16_t* out = reinterpret_cast<char16_t*>(target.data());
            if (!field.doubledQuotes) {
                for (qsizetype i = 0; i < field.length; ++i)
                    out[i] = table_[static_cast<unsigned char>(bytes[i])];
                n = field.length;
            } else {
                for (qsizetype i = 0; i < field.length; ++i) {
                    out[n++] = table_[static_cast<unsigned char>(bytes[i])];
                    if (bytes[i] == quote_ && i + 1 < field.length && bytes[i + 1] == quote_)
                        ++i;
                }
                target.truncate(n);
            }
        }
        if (n > TTextReader::kMaxFieldChars)
            throw TSourceError(QStringLiteral("Файл \"%1\", строка %2: поле длиннее %3 символов. Возможно, в "
                                              "файле не закрыта кавычка.")
                                   .arg(parser_.Path())
                                   .arg(parser_.RecordNumber())
                                   .arg(TTextReader::kMaxFieldChars));
    }

    TDelimitedParser parser_;
    TTextLayout layout_;
    bool utf8_;
    bool typed_ = false;
    TCodeTable table_;
    char quote_ = layout_.quote;
    std::vector<TField> fields_;
    std::vector<QString> row_;
};

}  // namespace

TTextReader::TTextReader(const QString& directory) : directory_(directory)
{
    if (!QFileInfo(directory).isDir())
        throw TSourceError(QStringLiteral("Каталог \"%1\" не найден.").arg(directory));
}

QStringList TTextReader::TableNames()
{
    return QDir(directory_).entryList({QStringLiteral("*.csv"), QStringLiteral("*.txt")}, QDir::Files,
                                      QDir::Name | QDir::IgnoreCase);
}

QString TTextReader::PathOfTable(const QString& table) const
{
    // A table is a file of this directory, never a path that leads elsewhere.
    if (table.isEmpty() || table.contains(QLatin1Char('/')) || table.contains(QLatin1Char('\\')) ||
        table == QLatin1String("..") || !QFileInfo(QDir(directory_).filePath(table)).isFile())
        throw TSourceError(QStringLiteral("Файл \"%1\" не найден в каталоге \"%2\".").arg(table, directory_));
    return QDir(directory_).filePath(table);
}

std::unique_ptr<TSourceCursor> TTextReader::OpenTable(const QString& table)
{
    const QString path = PathOfTable(table);
    return std::make_unique<TTextCursor>(path, TextLayoutOf(QDir(directory_).filePath(QStringLiteral("schema.ini")), table));
}

qint64 TTextReader::RowCount(const QString& table)
{
    const QString path = PathOfTable(table);
    const TTextLayout layout = TextLayoutOf(QDir(directory_).filePath(QStringLiteral("schema.ini")), table);
    TDelimitedParser parser(path, layout);
    std::vector<TField> fields;
    qint64 rows = 0;
    while (parser.Next(fields))
        ++rows;
    return layout.header && rows > 0 ? rows - 1 : rows;
}

}  // namespace velmar
