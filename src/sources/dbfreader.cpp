#include "sources/dbfreader.h"

#include "base/codepage.h"
#include "sources/sourcereaderopen.h"
#include "sources/valuetext.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>

#include <cstring>
#include <optional>

namespace velmar {

namespace {

constexpr int kHeaderSize = 32;
constexpr int kFieldSize = 32;
constexpr char kFieldsEnd = 0x0D;
constexpr char kDeleted = '*';
constexpr char kMemoEnd = 0x1A;
constexpr qint64 kMemoBlockSize = 512;
// A memo longer than this is not price-list data but a broken pointer or length.
constexpr qint64 kMaxMemoBytes = 16 * 1024 * 1024;

quint16 Le16(const char* p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

quint32 Le32(const char* p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
           | quint32(quint8(p[3])) << 24;
}

// FoxPro memo files keep their numbers big-endian.
quint16 Be16(const char* p)
{
    return quint16(quint8(p[0]) << 8 | quint8(p[1]));
}

quint32 Be32(const char* p)
{
    return quint32(quint8(p[0])) << 24 | quint32(quint8(p[1])) << 16 | quint32(quint8(p[2])) << 8
           | quint32(quint8(p[3]));
}

// Visual FoxPro tables: binary numbers, a system field of null flags.
bool IsVisualFoxPro(quint8 version)
{
    return version == 0x30 || version == 0x31 || version == 0x32;
}

// FoxPro 2.x and Visual FoxPro tables, whose memos are in an .fpt file.
bool IsFoxPro(quint8 version)
{
    return version == 0xF5 || IsVisualFoxPro(version);
}

qint64 Le64(const char* p)
{
    return qint64(quint64(Le32(p)) | quint64(Le32(p + 4)) << 32);
}

QString ShownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

struct TDbfField {
    QString name;
    char type = 'C';
    int offset = 0;
    int length = 0;
    bool system = false;  // Visual FoxPro's own field (the null flags): no column
    int nullBit = -1;     // its bit among the null flags, when it may be NULL
    int index = 0;        // among the table's fields
};

// The text of the table's language driver: 0x65 and 0x26 are the Russian DOS code page,
// everything else (0xC9, 0x57 "ANSI", none at all) is read as Windows-1251.
class TDbfText {
public:
    explicit TDbfText(quint8 languageDriver)
        : dos_(languageDriver == 0x65 || languageDriver == 0x26)
    {
        if (dos_)
            decoder_ = QStringDecoder("IBM866");
    }

    QString Decode(QByteArrayView bytes) const
    {
        return dos_ ? decoder_.decode(bytes) : FromCp1251(bytes);
    }

private:
    bool dos_;
    mutable QStringDecoder decoder_;
};

// One .dbf file: the header checked against the file's size, then the live records one
// after another.
class TDbfTable {
public:
    explicit TDbfTable(const QString& path) : file_(path)
    {
        if (!file_.open(QIODevice::ReadOnly))
            throw TSourceError(QStringLiteral("Не удаётся открыть файл \"%1\": %2")
                                   .arg(ShownPath(path), file_.errorString()));
        const qint64 size = file_.size();
        if (size == 0)
            throw TSourceError(QStringLiteral("Файл \"%1\" пуст.").arg(ShownPath(path)));
        const QByteArray head = file_.read(kHeaderSize);
        if (head.size() < kHeaderSize)
            throw Broken(QStringLiteral("заголовок таблицы обрезан."));

        version_ = quint8(head[0]);
        recordCount_ = Le32(head.constData() + 4);
        const int headerLength = Le16(head.constData() + 8);
        recordLength_ = Le16(head.constData() + 10);
        text_.emplace(quint8(head[29]));

        if (headerLength > size)
            throw Broken(QStringLiteral("заголовок таблицы обрезан."));
        if (headerLength < kHeaderSize + 1 || recordLength_ < 1)
            throw Broken(QStringLiteral("неверный заголовок таблицы."));

        const QByteArray descriptors = file_.read(headerLength - kHeaderSize);
        if (descriptors.size() < headerLength - kHeaderSize)
            throw Broken(QStringLiteral("заголовок таблицы обрезан."));
        int offset = 1;  // after the deletion flag
        for (qsizetype pos = 0; pos + kFieldSize <= descriptors.size() && descriptors[pos] != kFieldsEnd;
             pos += kFieldSize) {
            const char* d = descriptors.constData() + pos;
            TDbfField field;
            field.name = text_->Decode(QByteArrayView(d, qstrnlen(d, 11))).trimmed();
            field.type = d[11];
            field.length = quint8(d[16]);
            // Character fields longer than 255 keep the high byte of the length where
            // numeric fields keep their decimals.
            if (field.type == 'C')
                field.length += quint8(d[17]) << 8;
            field.offset = offset;
            offset += field.length;
            if (offset > recordLength_)
                throw Broken(QStringLiteral("поля не помещаются в запись."));
            if (IsVisualFoxPro(version_))
                field.system = (quint8(d[18]) & 0x01) != 0;
            field.index = static_cast<int>(fields_.size());
            fields_.append(field);
        }
        if (IsVisualFoxPro(version_))
            AssignNullBits(descriptors);

        const qint64 room = (size - headerLength) / recordLength_;
        if (recordCount_ > room)
            throw Broken(QStringLiteral("в заголовке указано записей: %1, а в файле их помещается %2.")
                             .arg(recordCount_)
                             .arg(room));
        if (!file_.seek(headerLength))
            throw Broken(file_.errorString());
        record_.resize(recordLength_);
    }

    const QList<TDbfField>& Fields() const { return fields_; }

    // A field that may be NULL and is in this record.
    bool IsNull(const TDbfField& field) const
    {
        if (field.nullBit < 0 || !nullFlags_)
            return false;
        const QByteArrayView flags = Bytes(*nullFlags_);
        const int byte = field.nullBit / 8;
        return byte < flags.size() && (quint8(flags[byte]) >> (field.nullBit % 8) & 1) != 0;
    }
    const TDbfText& Text() const { return *text_; }
    quint8 Version() const { return version_; }
    // The number of the current record in the file, counted from 1, deleted ones included.
    qint64 RecordNumber() const { return read_; }

    QByteArrayView Bytes(const TDbfField& field) const
    {
        return QByteArrayView(record_.constData() + field.offset, field.length);
    }

    // Moves to the next record that is not deleted; false after the last one.
    bool Next()
    {
        while (read_ < recordCount_) {
            if (file_.read(record_.data(), recordLength_) != recordLength_)
                throw Broken(QStringLiteral("запись %1 обрезана.").arg(read_ + 1));
            ++read_;
            if (record_[0] != kDeleted)
                return true;
        }
        return false;
    }

private:
    TSourceError Broken(const QString& why) const
    {
        return TSourceError(QStringLiteral("Файл \"%1\" повреждён: %2").arg(ShownPath(file_.fileName()), why));
    }

    // Each field that may be NULL owns a bit of the null flags, in the order of the fields.
    // Variable-length fields own bits too, in an order not settled here: their tables keep
    // the values as stored.
    void AssignNullBits(const QByteArray& descriptors)
    {
        int bit = 0;
        for (qsizetype i = 0; i < fields_.size(); ++i) {
            TDbfField& field = fields_[i];
            if (field.system && field.type == '0')
                nullFlags_ = &field;
            if (field.type == 'V' || field.type == 'Q') {
                nullFlags_ = nullptr;
                return;
            }
            if (!field.system && (quint8(descriptors[i * kFieldSize + 18]) & 0x02) != 0)
                field.nullBit = bit++;
        }
    }

    QFile file_;
    quint8 version_ = 0;
    qint64 recordCount_ = 0;
    int recordLength_ = 0;
    std::optional<TDbfText> text_;
    QList<TDbfField> fields_;
    const TDbfField* nullFlags_ = nullptr;
    QByteArray record_;
    qint64 read_ = 0;
};

// The memo file of a table. dBASE III memos run from their first block to an end mark;
// dBASE IV memos start with a header that gives their length; FoxPro memos (.fpt) start
// with their type and length, and the file's header gives the size of its blocks.
class TMemoFile {
public:
    enum class TKind { Dbase3, Dbase4, FoxPro };

    TMemoFile(const QString& path, TKind kind) : file_(path), kind_(kind)
    {
        if (!file_.open(QIODevice::ReadOnly))
            throw TSourceError(QStringLiteral("Не удаётся открыть файл \"%1\": %2")
                                   .arg(ShownPath(path), file_.errorString()));
        const QByteArray head = file_.read(24);
        if (kind_ == TKind::FoxPro) {
            // A block size of 0 would put every memo at the start of the file.
            blockSize_ = head.size() >= 8 ? Be16(head.constData() + 6) : 0;
            if (blockSize_ == 0)
                throw TSourceError(QStringLiteral("Файл \"%1\" повреждён: неверный размер блока примечаний.")
                                       .arg(ShownPath(path)));
        } else if (kind_ == TKind::Dbase4 && head.size() == 24 && Le16(head.constData() + 20) != 0) {
            blockSize_ = Le16(head.constData() + 20);
        }
    }

    // The memo of the block number written in a memo field; empty for no memo. The
    // number is written in digits, or in Visual FoxPro's 4-byte fields as a binary
    // little-endian integer.
    QByteArray Read(QByteArrayView pointer, const QString& field, qint64 record)
    {
        qint64 block = 0;
        if (pointer.size() == 4) {
            block = Le32(pointer.data());
            // Blanks are what other writers leave in a memo field without a memo.
            if (pointer == QByteArrayView("    "))
                block = 0;
        } else {
            const QByteArray digits = pointer.toByteArray().trimmed();
            if (digits.isEmpty())
                return QByteArray();
            bool ok = false;
            block = digits.toLongLong(&ok);
            if (!ok || block < 0)
                throw Broken(field, record);
        }
        if (block == 0)
            return QByteArray();
        // Compared before multiplying: a number of many digits would overflow.
        if (block > (file_.size() - 1) / blockSize_ || !file_.seek(block * blockSize_))
            throw Broken(field, record);
        switch (kind_) {
        case TKind::FoxPro:
            return ReadFoxPro(field, record);
        case TKind::Dbase4:
        case TKind::Dbase3:
            break;
        }

        const QByteArray head = file_.peek(8);
        if (head.size() == 8 && head.startsWith(QByteArrayView("\xFF\xFF\x08\x00", 4))) {
            const qint64 length = qint64(Le32(head.constData() + 4)) - 8;
            file_.skip(8);
            QByteArray text = ReadExactly(length, field, record);
            while (text.endsWith(kMemoEnd))
                text.chop(1);
            return text;
        }

        QByteArray text;
        for (;;) {
            const QByteArray chunk = file_.read(4096);
            const qsizetype end = chunk.indexOf(kMemoEnd);
            text += end < 0 ? chunk : chunk.left(end);
            if (text.size() > kMaxMemoBytes)
                throw TooLong(field, record);
            if (end >= 0 || chunk.isEmpty())
                return text;
        }
    }

private:
    // Pictures and OLE objects are no text for a price list: they read empty.
    QByteArray ReadFoxPro(const QString& field, qint64 record)
    {
        constexpr quint32 kText = 1;
        const QByteArray head = file_.read(8);
        if (head.size() < 8)
            throw Broken(field, record);
        const qint64 length = Be32(head.constData() + 4);
        if (Be32(head.constData()) != kText)
            return QByteArray();
        return ReadExactly(length, field, record);
    }

    QByteArray ReadExactly(qint64 length, const QString& field, qint64 record)
    {
        if (length > kMaxMemoBytes)
            throw TooLong(field, record);
        const QByteArray text = file_.read(qMax<qint64>(length, 0));
        if (text.size() < length)
            throw Broken(field, record);
        return text;
    }

    TSourceError Broken(const QString& field, qint64 record) const
    {
        return TSourceError(QStringLiteral("Файл \"%1\" повреждён: поле \"%2\" записи %3 указывает на "
                                           "несуществующее примечание.")
                                .arg(ShownPath(file_.fileName()), field)
                                .arg(record));
    }
    TSourceError TooLong(const QString& field, qint64 record) const
    {
        return TSourceError(QStringLiteral("Файл \"%1\": примечание в поле \"%2\" записи %3 длиннее %4 МБ.")
                                .arg(ShownPath(file_.fileName()), field)
                                .arg(record)
                                .arg(kMaxMemoBytes / (1024 * 1024)));
    }

    QFile file_;
    TKind kind_;
    qint64 blockSize_ = kMemoBlockSize;
};

// The companion of a table with another extension, found without regard to case.
QString Companion(const QString& tablePath, const QString& extension)
{
    const QFileInfo info(tablePath);
    const QString wanted = info.completeBaseName() + u'.' + extension;
    const QDir dir = info.dir();
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return QString();
}

class TDbfCursor : public TSourceCursor {
public:
    explicit TDbfCursor(const QString& path) : table_(path)
    {
        for (const TDbfField& field : table_.Fields()) {
            if (!field.system) {
                columns_.append(field.name);
                fieldOfColumn_.push_back(&field);
            }
            if (field.type == 'M')
                hasMemo_ = true;
        }
        memos_.resize(table_.Fields().size());
        if (hasMemo_)
            OpenMemoFile(path);
    }

    bool Next() override
    {
        if (!table_.Next())
            return false;
        if (memoFile_) {
            const QList<TDbfField>& fields = table_.Fields();
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (fields[i].type == 'M')
                    memos_[i] = table_.Text().Decode(
                        memoFile_->Read(table_.Bytes(fields[i]), fields[i].name, table_.RecordNumber()));
            }
        }
        return true;
    }

    QString Value(int column) const override
    {
        if (column < 0 || column >= static_cast<int>(fieldOfColumn_.size()))
            return QString();
        const TDbfField& field = *fieldOfColumn_[static_cast<size_t>(column)];
        const QByteArrayView bytes = table_.Bytes(field);
        if (table_.IsNull(field))
            return QString();
        if (IsVisualFoxPro(table_.Version()) && bytes.size() >= 4) {
            // Binary numbers and times, little-endian.
            const char* p = bytes.data();
            switch (field.type) {
            case 'I':
                return QString::number(qint32(Le32(p)));
            case 'Y':
                return bytes.size() == 8 ? ScaledIntegerText(Le64(p), 4) : QString();
            case 'B': {
                if (bytes.size() != 8)
                    return QString();
                const quint64 raw = quint64(Le64(p));
                double value = 0;
                std::memcpy(&value, &raw, sizeof value);
                return DoubleText(value);
            }
            case 'T': {
                if (bytes.size() != 8 || Le32(p) == 0)
                    return QString();
                const QTime time = QTime::fromMSecsSinceStartOfDay(int(Le32(p + 4) % 86400000));
                return DateTimeText(QDate::fromJulianDay(Le32(p)), time);
            }
            default:
                break;
            }
        }
        switch (field.type) {
        case 'N':
        case 'F':
            return DecimalText(QString::fromLatin1(bytes));
        case 'D': {
            const QString text = QString::fromLatin1(bytes).trimmed();
            if (text.isEmpty() || text == QLatin1String("00000000"))
                return QString();
            const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
            return date.isValid() ? DateTimeText(date) : text;
        }
        case 'L':
            switch (bytes.isEmpty() ? ' ' : bytes[0]) {
            case 'T': case 't': case 'Y': case 'y':
                return BoolText(true);
            case 'F': case 'f': case 'N': case 'n':
                return BoolText(false);
            default:
                return QString();
            }
        case 'M':
            return memos_[field.index];
        default: {
            // Character data is padded with blanks (some writers use zero bytes).
            qsizetype n = bytes.size();
            while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0'))
                --n;
            return table_.Text().Decode(bytes.first(n));
        }
        }
    }

private:
    // The memo file the table's version calls for, else the other one, when it is there:
    // the file's extension tells its layout.
    void OpenMemoFile(const QString& path)
    {
        const quint8 version = table_.Version();
        const QString fpt = Companion(path, QStringLiteral("fpt"));
        const QString dbt = Companion(path, QStringLiteral("dbt"));
        if (!fpt.isEmpty() && (dbt.isEmpty() || IsFoxPro(version)))
            memoFile_.emplace(fpt, TMemoFile::TKind::FoxPro);
        else if (!dbt.isEmpty())
            memoFile_.emplace(dbt, version == 0x8B || version == 0xCB ? TMemoFile::TKind::Dbase4
                                                                      : TMemoFile::TKind::Dbase3);
    }

    TDbfTable table_;
    std::vector<const TDbfField*> fieldOfColumn_;
    bool hasMemo_ = false;
    std::optional<TMemoFile> memoFile_;
    QList<QString> memos_;
};

}  // namespace

TDbfReader::TDbfReader(const QString& directory) : directory_(directory)
{
    if (!QFileInfo(directory).isDir())
        throw TSourceError(QStringLiteral("Не найдена папка с таблицами dBASE \"%1\".").arg(ShownPath(directory)));
}

QStringList TDbfReader::TableNames()
{
    return QDir(directory_).entryList({QStringLiteral("*.dbf")}, QDir::Files, QDir::Name);
}

QString TDbfReader::TablePath(const QString& table) const
{
    // Only the tables of the directory: a name never leads outside it. Names compare
    // without regard to case, as the loaders stored them.
    const QStringList names = QDir(directory_).entryList({QStringLiteral("*.dbf")}, QDir::Files);
    QString found;
    for (const QString& name : names) {
        if (name == table)
            return QDir(directory_).filePath(name);
        if (found.isEmpty() && name.compare(table, Qt::CaseInsensitive) == 0)
            found = QDir(directory_).filePath(name);
    }
    if (found.isEmpty())
        throw TSourceError(
            QStringLiteral("Таблица \"%1\" не найдена в папке \"%2\".").arg(table, ShownPath(directory_)));
    return found;
}

std::unique_ptr<TSourceCursor> TDbfReader::OpenTable(const QString& table)
{
    return std::make_unique<TDbfCursor>(TablePath(table));
}

qint64 TDbfReader::RowCount(const QString& table)
{
    TDbfTable t(TablePath(table));
    qint64 n = 0;
    while (t.Next())
        ++n;
    return n;
}

std::unique_ptr<TSourceReader> OpenDbfSource(const QString& directory)
{
    return std::make_unique<TDbfReader>(directory);
}

}  // namespace velmar
