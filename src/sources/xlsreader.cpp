#include "sources/xlsreader.h"

#include "sources/cellformat.h"
#include "sources/compoundfile.h"
#include "sources/stringarena.h"
#include "sources/xlsxreader.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace velmar {

namespace {

// Record numbers, the same in BIFF5 and BIFF8.
enum : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kDimensions = 0x0200,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kArray = 0x0221,
    kTable = 0x0236,
    kRk = 0x027E,
    kFormat = 0x041E,
    kSharedFormula = 0x04BC,
    kBof = 0x0809,
};

constexpr int kMaxColumns = 256;

QString Unreadable(const QString& path, const QString& why)
{
    return QStringLiteral("Не удаётся прочитать книгу Excel \"%1\": %2.").arg(path, why);
}

QString EncryptedText(const QString& path)
{
    return QStringLiteral("Книга \"%1\" зашифрована (защищена паролем). Снимите пароль и сохраните книгу "
                          "заново.")
        .arg(path);
}

// The text codec of a BIFF5 book's code page (the CODEPAGE record); Excel's default when
// the book names none or one unknown here.
QByteArray CodecOfCodePage(int codePage)
{
    QByteArray name;
    if (codePage == 367)
        name = "US-ASCII";
    else if ((codePage >= 437 && codePage <= 869) && codePage != 720)
        name = "IBM" + QByteArray::number(codePage);
    else if (codePage == 874)
        name = "windows-874";
    else if (codePage == 932)
        name = "Shift_JIS";
    else if (codePage == 936)
        name = "GBK";
    else if (codePage == 949)
        name = "EUC-KR";
    else if (codePage == 950)
        name = "Big5";
    else if (codePage >= 1250 && codePage <= 1258)
        name = "windows-" + QByteArray::number(codePage);
    else if (codePage == 10000 || codePage == 32768)
        name = "macintosh";
    else if (codePage == 10007)
        name = "x-mac-cyrillic";
    if (name.isEmpty() || !QStringDecoder(name.constData()).isValid())
        name = "windows-1252";
    return name;
}

// One record with the CONTINUE records that follow it joined on; breaks are the offsets
// in data where each of them began (a string split there starts again with its flags).
struct TRecord {
    quint16 id = 0;
    QByteArray data;
    std::vector<qsizetype> breaks;
};

class TFault {
public:
    explicit TFault(QString why) : why(std::move(why)) {}
    QString why;
};

// A stream of a compound file, with the file kept open for it.
struct TOpenStream {
    std::unique_ptr<TCompoundFile> file;
    std::unique_ptr<TCompoundFile::TStream> stream;
};

// The records of a BIFF stream, read through a buffer.
class TRecordStream {
public:
    explicit TRecordStream(TOpenStream open) : file_(std::move(open.file)), stream_(std::move(open.stream)) {}

    qint64 Size() const { return stream_->Size(); }

    void Seek(qint64 pos)
    {
        stream_->Seek(pos);
        begin_ = end_ = 0;
    }

    // The next record; false at the end of the stream. A record that the stream cuts off
    // is a TFault.
    bool Next(TRecord* record)
    {
        if (!Ensure(4))
            return false;
        record->id = U16At(begin_);
        const quint16 size = U16At(begin_ + 2);
        if (!Ensure(4 + size))
            throw TFault(QStringLiteral("файл обрывается раньше времени"));
        record->data.resize(size);
        std::memcpy(record->data.data(), buffer_.constData() + begin_ + 4, size);
        begin_ += 4 + size;
        record->breaks.clear();
        while (Ensure(4) && U16At(begin_) == kContinue) {
            const quint16 more = U16At(begin_ + 2);
            if (!Ensure(4 + more))
                throw TFault(QStringLiteral("файл обрывается раньше времени"));
            record->breaks.push_back(record->data.size());
            record->data.append(buffer_.constData() + begin_ + 4, more);
            begin_ += 4 + more;
        }
        return true;
    }

private:
    quint16 U16At(qsizetype at) const { return qFromLittleEndian<quint16>(buffer_.constData() + at); }

    // At least n unread bytes in the buffer; false when the stream ends first.
    bool Ensure(qsizetype n)
    {
        if (end_ - begin_ >= n)
            return true;
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.constData() + begin_, size_t(end_ - begin_));
            end_ -= begin_;
            begin_ = 0;
        }
        const qsizetype want = qMax<qsizetype>(n, 1 << 16);
        if (buffer_.size() < want)
            buffer_.resize(want);
        while (end_ < n) {
            const qint64 got = stream_->Read(buffer_.data() + end_, buffer_.size() - end_);
            if (got < 0)
                throw TFault(QStringLiteral("файл обрывается раньше времени"));
            if (got == 0)
                return false;
            end_ += got;
        }
        return true;
    }

    std::unique_ptr<TCompoundFile> file_;
    std::unique_ptr<TCompoundFile::TStream> stream_;
    QByteArray buffer_;
    qsizetype begin_ = 0;
    qsizetype end_ = 0;
};

// Reads the fields of one record; every read says whether the record held it.
class TBytes {
public:
    explicit TBytes(const TRecord& record) : data_(record.data), breaks_(record.breaks) {}

    qsizetype Left() const { return data_.size() - pos_; }

    bool Skip(qsizetype n)
    {
        if (n < 0 || Left() < n)
            return false;
        pos_ += n;
        return true;
    }
    bool U8(quint8* v)
    {
        if (Left() < 1)
            return false;
        *v = static_cast<quint8>(data_[pos_++]);
        return true;
    }
    bool Raw(char* out, qsizetype n)
    {
        if (n < 0 || Left() < n)
            return false;
        std::memcpy(out, data_.constData() + pos_, size_t(n));
        pos_ += n;
        return true;
    }
    bool U16(quint16* v) { return Fixed(v); }
    bool U32(quint32* v) { return Fixed(v); }
    bool F64(double* v) { return Fixed(v); }

    // The n characters of a BIFF8 string: one byte each (the low bytes of UTF-16) or two.
    // A CONTINUE record that begins among them starts with a new flags byte.
    bool Chars(quint32 n, bool wide, QString* out)
    {
        out->clear();
        out->reserve(qsizetype(qMin<qint64>(n, Left())));
        quint32 done = 0;
        while (done < n) {
            while (next_ < breaks_.size() && breaks_[next_] < pos_)
                ++next_;
            const qsizetype limit = next_ < breaks_.size() ? breaks_[next_] : data_.size();
            if (pos_ == limit) {
                if (pos_ >= data_.size())
                    return false;
                wide = (data_[pos_++] & 1) != 0;
                ++next_;
                continue;
            }
            const qsizetype width = wide ? 2 : 1;
            const qsizetype count = qMin<qsizetype>(n - done, (limit - pos_) / width);
            if (count == 0)
                return false;
            const char* p = data_.constData() + pos_;
            if (wide) {
                const qsizetype at = out->size();
                out->resize(at + count);
                std::memcpy(out->data() + at, p, size_t(count) * 2);
                if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
                    for (qsizetype i = at; i < out->size(); ++i)
                        (*out)[i] = QChar(qFromLittleEndian<quint16>(out->constData() + i));
                }
            } else {
                out->append(QLatin1String(p, count));
            }
            pos_ += count * width;
            done += quint32(count);
        }
        return true;
    }

    // A string's length, written in one or two bytes.
    bool Length(int lengthBytes, quint32* n)
    {
        if (lengthBytes == 1) {
            quint8 n8 = 0;
            if (!U8(&n8))
                return false;
            *n = n8;
            return true;
        }
        quint16 n16 = 0;
        if (!U16(&n16))
            return false;
        *n = n16;
        return true;
    }

    // A BIFF8 string: its length in lengthBytes bytes, flags, the characters, then rich
    // text runs and phonetic data, which are skipped.
    bool WideString(int lengthBytes, QString* out, quint32* length = nullptr)
    {
        quint32 n = 0;
        if (!Length(lengthBytes, &n))
            return false;
        quint8 flags = 0;
        quint16 runs = 0;
        quint32 extension = 0;
        if (!U8(&flags) || ((flags & 0x08) && !U16(&runs)) || ((flags & 0x04) && !U32(&extension)))
            return false;
        if (length)
            *length = n;
        return Chars(n, flags & 0x01, out) && Skip(4 * qsizetype(runs)) && Skip(qsizetype(extension));
    }

    // A BIFF5 string: its length in lengthBytes bytes, then as many bytes of the code page.
    bool ByteString(int lengthBytes, QStringDecoder& decoder, QString* out)
    {
        quint32 n = 0;
        if (!Length(lengthBytes, &n))
            return false;
        if (Left() < qsizetype(n))
            return false;
        *out = decoder.decode(QByteArrayView(data_.constData() + pos_, qsizetype(n)));
        pos_ += n;
        return true;
    }

private:
    template <typename T>
    bool Fixed(T* v)
    {
        if (Left() < qsizetype(sizeof(T)))
            return false;
        *v = qFromLittleEndian<T>(data_.constData() + pos_);
        pos_ += qsizetype(sizeof(T));
        return true;
    }

    const QByteArray& data_;
    const std::vector<qsizetype>& breaks_;
    qsizetype pos_ = 0;
    size_t next_ = 0;
};

// An RK number: a 30-bit integer or the top of a double, either maybe in hundredths.
double RkValue(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

}  // namespace

// What the workbook stream says before its sheets: version, code page, date system,
// the date kind of every cell format, the shared strings and the worksheets.
class TXlsBook {
public:
    struct TSheet {
        QString name;
        quint32 offset = 0;
    };

    explicit TXlsBook(const QString& path) : path_(path)
    {
        if (!QFileInfo(path).isFile())
            throw TSourceError(QStringLiteral("Файл \"%1\" не найден.").arg(path));
        try {
            TRecordStream records(OpenWorkbook());
            ReadGlobals(records);
        } catch (const TFault& fault) {
            throw TSourceError(Unreadable(path_, fault.why));
        }
    }

    const QString& Path() const { return path_; }
    bool Biff8() const { return biff8_; }
    bool Date1904() const { return date1904_; }
    const QByteArray& Codec() const { return codec_; }
    const std::vector<TSheet>& Sheets() const { return sheets_; }

    TDateKind KindOfXf(quint16 xf) const { return xf < xfKinds_.size() ? xfKinds_[xf] : TDateKind::None; }

    qsizetype SharedStringCount() const { return sharedStrings_.Count(); }
    bool SharedStringEmpty(quint32 index) const { return sharedStrings_.IsEmpty(index); }
    QString SharedString(quint32 index) const { return sharedStrings_.At(index); }

    const TSheet& SheetOfTable(const QString& table) const
    {
        const QString name = SheetNameOfProviderName(table);
        for (const TSheet& sheet : sheets_) {
            if (sheet.name == name)
                return sheet;
        }
        for (const TSheet& sheet : sheets_) {
            if (sheet.name.compare(name, Qt::CaseInsensitive) == 0)
                return sheet;
        }
        throw TSourceError(QStringLiteral("Лист \"%1\" не найден в книге \"%2\".").arg(table, path_));
    }

    // The workbook stream, opened anew on a handle of its own: each cursor reads its
    // sheet independently.
    TOpenStream OpenWorkbook() const
    {
        auto file = std::make_unique<TCompoundFile>(path_);
        if (file->Fault() == TCompoundFile::TFault::NotCompound)
            throw TFault(QStringLiteral("это не книга Excel 97-2003 (xls)"));
        // An encrypted Excel 2007 book is a compound file with an "EncryptedPackage".
        if (file->HasStream(QStringLiteral("EncryptedPackage")))
            throw TSourceError(EncryptedText(path_));
        std::unique_ptr<TCompoundFile::TStream> stream;
        if (file->Fault() == TCompoundFile::TFault::None)
            stream = file->OpenStream(QStringLiteral("Workbook"));
        if (!stream && file->Fault() == TCompoundFile::TFault::None)
            stream = file->OpenStream(QStringLiteral("Book"));
        if (stream)
            return {std::move(file), std::move(stream)};
        // A container too damaged to list its streams may still name the encrypted one.
        if (NamesEncryptedPackage())
            throw TSourceError(EncryptedText(path_));
        switch (file->Fault()) {
        case TCompoundFile::TFault::None:
            throw TFault(QStringLiteral("в файле нет книги Excel"));
        case TCompoundFile::TFault::Truncated:
            throw TFault(QStringLiteral("файл обрывается раньше времени"));
        default:
            throw TFault(QStringLiteral("структура файла нарушена"));
        }
    }

private:
    bool NamesEncryptedPackage() const
    {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray name = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
        QByteArray carry;
        for (;;) {
            const QByteArray chunk = file.read(1 << 20);
            if (chunk.isEmpty())
                return false;
            if ((carry + chunk).contains(name))
                return true;
            carry = chunk.right(name.size());
        }
    }

    void ReadGlobals(TRecordStream& records)
    {
        TRecord record;
        if (!records.Next(&record) || record.id != kBof || record.data.size() < 4)
            throw TFault(QStringLiteral("это не книга Excel 97-2003 (xls)"));
        const quint16 version = qFromLittleEndian<quint16>(record.data.constData());
        if (version == 0x0600)
            biff8_ = true;
        else if (version == 0x0500)
            biff8_ = false;
        else
            throw TFault(QStringLiteral("книги этой версии Excel не поддерживаются"));

        QStringDecoder decoder(codec_.constData());
        std::map<int, TDateKind> formats;
        std::vector<quint16> xfFormats;
        while (records.Next(&record) && record.id != kEof) {
            TBytes b(record);
            switch (record.id) {
            case kFilePass:
                throw TSourceError(EncryptedText(path_));
            case kCodePage: {
                quint16 codePage = 0;
                if (b.U16(&codePage) && !biff8_) {
                    codec_ = CodecOfCodePage(codePage);
                    decoder = QStringDecoder(codec_.constData());
                }
                break;
            }
            case kDateMode: {
                quint16 mode = 0;
                date1904_ = b.U16(&mode) && mode == 1;
                break;
            }
            case kFormat: {
                quint16 index = 0;
                QString code;
                if (b.U16(&index) && (biff8_ ? b.WideString(2, &code) : b.ByteString(1, decoder, &code)))
                    formats[index] = DateKindOfFormatCode(code);
                break;
            }
            case kXf: {
                quint16 format = 0;
                if (b.Skip(2) && b.U16(&format))
                    xfFormats.push_back(format);
                break;
            }
            case kSst:
                if (biff8_)
                    ReadSharedStrings(b);
                break;
            case kBoundSheet: {
                quint32 offset = 0;
                quint8 visibility = 0;
                quint8 type = 0;
                QString name;
                if (!b.U32(&offset) || !b.U8(&visibility) || !b.U8(&type) ||
                    !(biff8_ ? b.WideString(1, &name) : b.ByteString(1, decoder, &name)))
                    throw TFault(QStringLiteral("структура файла нарушена"));
                // Worksheets only, hidden ones too (as the 2007 reader lists them);
                // charts, macro sheets and modules hold no table.
                if (type == 0)
                    sheets_.push_back({name, offset});
                break;
            }
            default:
                break;
            }
        }
        for (const quint16 format : xfFormats) {
            const auto custom = formats.find(format);
            xfKinds_.push_back(custom != formats.end() ? custom->second : DateKindOfBuiltinFormat(format));
        }
    }

    void ReadSharedStrings(TBytes& b)
    {
        quint32 total = 0;
        quint32 unique = 0;
        if (!b.U32(&total) || !b.U32(&unique))
            throw TFault(QStringLiteral("структура файла нарушена"));
        // Each string takes at least three bytes: a count that says more is not believed.
        // A character takes one byte or two, and at most twice as many in UTF-8.
        sharedStrings_ = TStringArena();
        sharedStrings_.Reserve(2 * b.Left(), qMin<qint64>(unique, b.Left() / 3));
        QString text;
        for (quint32 i = 0; i < unique && b.Left() > 0; ++i) {
            if (!b.WideString(2, &text))
                throw TFault(QStringLiteral("структура файла нарушена"));
            if (!sharedStrings_.Add(text))
                throw TFault(QStringLiteral("строки книги занимают больше %1 МБ").arg(sharedStrings_.Limit() >> 20));
        }
    }

    QString path_;
    bool biff8_ = true;
    bool date1904_ = false;
    QByteArray codec_ = "windows-1252";
    std::vector<TDateKind> xfKinds_;
    TStringArena sharedStrings_;
    std::vector<TSheet> sheets_;
};

namespace {

// A cell that holds something (its text may still be empty).
struct TCell {
    quint32 row = 0;
    int column = 0;
    QString text;
    bool value = false;  // the text is not empty
};

// The cells of one worksheet in the order the file keeps them. Counting, it only tells
// which cells hold a value, without making their text.
class TSheetCells {
public:
    TSheetCells(const TXlsBook& book, const TXlsBook::TSheet& sheet, bool counting)
        : book_(book), records_(book.OpenWorkbook()), counting_(counting), decoder_(book.Codec().constData())
    {
        if (sheet.offset >= records_.Size())
            throw TFault(QStringLiteral("структура файла нарушена"));
        records_.Seek(sheet.offset);
        if (!records_.Next(&record_) || record_.id != kBof)
            throw TFault(QStringLiteral("структура файла нарушена"));
        depth_ = 1;
    }

    int DimensionColumns() const { return dimensionColumns_; }

    // The next cell; false after the sheet's last record.
    bool Next(TCell* cell)
    {
        while (queue_.empty()) {
            if (!ReadCells())
                return false;
        }
        *cell = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }

private:
    bool NextRecord()
    {
        if (pushedBack_) {
            pushedBack_ = false;
            return true;
        }
        return records_.Next(&record_);
    }

    [[noreturn]] static void Broken() { throw TFault(QStringLiteral("структура файла нарушена")); }

    void Put(quint16 row, quint16 column, QString text, bool value)
    {
        if (column >= kMaxColumns)
            Broken();
        queue_.push_back({row, column, std::move(text), value});
    }

    void PutNumber(quint16 row, quint16 column, quint16 xf, double number)
    {
        if (counting_) {
            Put(row, column, QString(), std::isfinite(number));
            return;
        }
        const TDateKind kind = book_.KindOfXf(xf);
        QString text = kind == TDateKind::None ? FormatCellNumber(number)
                                               : FormatSerialDate(number, kind, book_.Date1904());
        const bool value = !text.isEmpty();
        Put(row, column, std::move(text), value);
    }

    void PutText(quint16 row, quint16 column, QString text)
    {
        const bool value = !text.isEmpty();
        Put(row, column, std::move(text), value);
    }

    bool ReadString(TBytes& b, QString* text)
    {
        return book_.Biff8() ? b.WideString(2, text) : b.ByteString(2, decoder_, text);
    }

    // Reads records up to the next that gives cells; false at the sheet's end.
    bool ReadCells()
    {
        while (depth_ > 0 && NextRecord()) {
            if (record_.id == kBof) {
                ++depth_;  // a chart inside the sheet, with cells of its own
                continue;
            }
            if (record_.id == kEof) {
                --depth_;
                continue;
            }
            if (depth_ != 1)
                continue;
            TBytes b(record_);
            quint16 row = 0;
            quint16 column = 0;
            quint16 xf = 0;
            switch (record_.id) {
            case kDimensions: {
                quint16 last = 0;
                if (dimensionColumns_ < 0 && b.Skip(book_.Biff8() ? 10 : 6) && b.U16(&last))
                    dimensionColumns_ = last;
                break;
            }
            case kNumber: {
                double number = 0;
                if (!b.U16(&row) || !b.U16(&column) || !b.U16(&xf) || !b.F64(&number))
                    Broken();
                PutNumber(row, column, xf, number);
                return true;
            }
            case kRk: {
                quint32 rk = 0;
                if (!b.U16(&row) || !b.U16(&column) || !b.U16(&xf) || !b.U32(&rk))
                    Broken();
                PutNumber(row, column, xf, RkValue(rk));
                return true;
            }
            case kMulRk: {
                if (!b.U16(&row) || !b.U16(&column) || b.Left() < 8)
                    Broken();
                const qsizetype count = (b.Left() - 2) / 6;
                for (qsizetype i = 0; i < count; ++i) {
                    quint32 rk = 0;
                    b.U16(&xf);
                    b.U32(&rk);
                    PutNumber(row, quint16(column + i), xf, RkValue(rk));
                }
                return true;
            }
            case kLabelSst: {
                quint32 index = 0;
                if (!b.U16(&row) || !b.U16(&column) || !b.U16(&xf) || !b.U32(&index) ||
                    qint64(index) >= book_.SharedStringCount())
                    Broken();
                if (counting_)
                    Put(row, column, QString(), !book_.SharedStringEmpty(index));
                else
                    PutText(row, column, book_.SharedString(index));
                return true;
            }
            case kLabel:
            case kRString: {
                QString text;
                if (!b.U16(&row) || !b.U16(&column) || !b.U16(&xf) || !ReadString(b, &text))
                    Broken();
                PutText(row, column, std::move(text));
                return true;
            }
            case kBoolErr: {
                quint8 value = 0;
                quint8 error = 0;
                if (!b.U16(&row) || !b.U16(&column) || !b.U16(&xf) || !b.U8(&value) || !b.U8(&error))
                    Broken();
                // Booleans as the 2007 reader gives them; an error value is no value.
                PutText(row, column, error ? QString() : value ? QStringLiteral("1") : QStringLiteral("0"));
                return true;
            }
            case kFormula:
                ReadFormula(b);
                return true;
            default:
                break;
            }
        }
        return false;
    }

    // A formula's result as the book keeps it: a number, or (when the top two of its eight
    // bytes are 0xFFFF) text in the STRING record that follows, a boolean, an error or an
    // empty text.
    void ReadFormula(TBytes& b)
    {
        quint16 row = 0;
        quint16 column = 0;
        quint16 xf = 0;
        char result[8];
        if (!b.U16(&row) || !b.U16(&column) || !b.U16(&xf) || !b.Raw(result, 8))
            Broken();
        if (quint8(result[6]) != 0xFF || quint8(result[7]) != 0xFF) {
            PutNumber(row, column, xf, qFromLittleEndian<double>(result));
            return;
        }
        switch (result[0]) {
        case 0: {
            // Shared formula and array records may come between.
            QString text;
            while (NextRecord()) {
                if (record_.id == kSharedFormula || record_.id == kArray || record_.id == kTable)
                    continue;
                if (record_.id == kString) {
                    TBytes s(record_);
                    if (!ReadString(s, &text))
                        Broken();
                } else {
                    pushedBack_ = true;
                }
                break;
            }
            PutText(row, column, std::move(text));
            break;
        }
        case 1:
            PutText(row, column, result[2] ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        default:
            PutText(row, column, QString());
            break;
        }
    }

    const TXlsBook& book_;
    TRecordStream records_;
    bool counting_;
    QStringDecoder decoder_;
    TRecord record_;
    bool pushedBack_ = false;
    int depth_ = 0;
    int dimensionColumns_ = -1;
    std::deque<TCell> queue_;
};

// What a pass over a sheet's cells finds out before its rows are given.
struct TSheetScan {
    qint64 rows = 0;      // up to the last row holding a value
    int columns = 0;      // the recorded used range, or the widest row holding a value
    bool ordered = true;  // rows come in order, so they can be given as they are read
};

TSheetScan ScanSheet(const TXlsBook& book, const TXlsBook::TSheet& sheet)
{
    TSheetCells cells(book, sheet, true);
    TSheetScan scan;
    TCell cell;
    int widest = 0;
    qint64 highest = -1;
    while (cells.Next(&cell)) {
        if (!cell.value)
            continue;
        if (qint64(cell.row) < highest)
            scan.ordered = false;
        highest = qMax<qint64>(highest, cell.row);
        widest = qMax(widest, cell.column + 1);
    }
    scan.rows = highest + 1;
    const int recorded = cells.DimensionColumns();
    scan.columns = qMax(widest, recorded > 0 && recorded <= kMaxColumns ? recorded : 0);
    return scan;
}

class TXlsCursor : public TSourceCursor {
public:
    TXlsCursor(std::shared_ptr<const TXlsBook> book, const TXlsBook::TSheet& sheet)
        : book_(std::move(book)), scan_(ScanSheet(*book_, sheet)), cells_(*book_, sheet, false)
    {
        for (int i = 1; i <= scan_.columns; ++i)
            columns_.push_back(QLatin1Char('F') + QString::number(i));
        row_.resize(size_t(scan_.columns));
        // Rows out of order (rare writers) are gathered first; they are at most 65,536.
        if (!scan_.ordered) {
            TCell cell;
            while (cells_.Next(&cell)) {
                if (cell.value)
                    gathered_[cell.row].push_back(std::move(cell));
            }
        }
    }

    bool Next() override
    {
        try {
            return ReadRow();
        } catch (const TFault& fault) {
            throw TSourceError(Unreadable(book_->Path(), fault.why));
        }
    }

    QString Value(int column) const override
    {
        return column >= 0 && size_t(column) < row_.size() ? row_[size_t(column)] : QString();
    }

private:
    bool ReadRow()
    {
        if (next_ >= scan_.rows)
            return false;
        for (QString& value : row_)
            value = QString();
        if (scan_.ordered) {
            while (pending_ || cells_.Next(&cell_)) {
                pending_ = false;
                if (!cell_.value)
                    continue;
                if (qint64(cell_.row) > next_) {
                    pending_ = true;
                    break;
                }
                // The counting pass found the rows in order: a file changed since.
                if (qint64(cell_.row) < next_)
                    throw TFault(QStringLiteral("файл изменился во время чтения"));
                Place(cell_);
            }
        } else {
            const auto it = gathered_.find(quint32(next_));
            if (it != gathered_.end()) {
                for (TCell& cell : it->second)
                    Place(cell);
                gathered_.erase(it);
            }
        }
        ++next_;
        return true;
    }

    void Place(TCell& cell)
    {
        // Wider than the counting pass found only if the file changed since.
        if (size_t(cell.column) >= row_.size()) {
            row_.resize(size_t(cell.column) + 1);
            while (columns_.size() < qsizetype(row_.size()))
                columns_.push_back(QLatin1Char('F') + QString::number(columns_.size() + 1));
        }
        row_[size_t(cell.column)] = std::move(cell.text);
    }

    std::shared_ptr<const TXlsBook> book_;
    TSheetScan scan_;
    TSheetCells cells_;
    std::vector<QString> row_;
    qint64 next_ = 0;
    TCell cell_;
    bool pending_ = false;
    std::map<quint32, std::vector<TCell>> gathered_;
};

}  // namespace

TXlsReader::TXlsReader(const QString& path) : book_(std::make_shared<TXlsBook>(path)) {}

TXlsReader::~TXlsReader() = default;

QStringList TXlsReader::TableNames()
{
    QStringList names;
    for (const TXlsBook::TSheet& sheet : book_->Sheets())
        names.push_back(SheetProviderName(sheet.name));
    return names;
}

std::unique_ptr<TSourceCursor> TXlsReader::OpenTable(const QString& table)
{
    const TXlsBook::TSheet& sheet = book_->SheetOfTable(table);
    try {
        return std::make_unique<TXlsCursor>(book_, sheet);
    } catch (const TFault& fault) {
        throw TSourceError(Unreadable(book_->Path(), fault.why));
    }
}

qint64 TXlsReader::RowCount(const QString& table)
{
    const TXlsBook::TSheet& sheet = book_->SheetOfTable(table);
    try {
        return ScanSheet(*book_, sheet).rows;
    } catch (const TFault& fault) {
        throw TSourceError(Unreadable(book_->Path(), fault.why));
    }
}

}  // namespace velmar
