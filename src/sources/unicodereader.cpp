/*
 * Finds a text file's encoding from its byte-order mark or, when there is no mark, by checking the
 * whole file as UTF-8, then rewrites UTF-8 and UTF-16 files in Windows-1251 in 1 MiB blocks. The
 * output goes through a save file that replaces the target only on commit. UTF-32 is refused.
 * Unmarked text that is not UTF-8 is copied byte for byte, or left untouched when source and
 * target are the same file.
 */
#include "sources/unicodereader.h"

#include "base/codepage.h"
#include "sources/sourcereader.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace velmar {

namespace {

// Whether a file is valid UTF-8 holding at least one multi-byte sequence, fed block by
// block. A Windows-1251 text almost never is: its letters are bytes 0xC0-0xFF, which
// UTF-8 never puts side by side.
class TUtf8Check {
public:
    // State carries across calls: need_ counts the continuation bytes still owed, and low_ and
    // high_ bound the next one, so a sequence split between two blocks is checked as one.
    void Feed(QByteArrayView bytes)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* end = p + bytes.size();
        while (valid_ && p < end) {
            const unsigned char c = *p++;
            if (need_ > 0) {
                if (c < low_ || c > high_) {
                    valid_ = false;
                    return;
                }
                // Only the first continuation byte has a narrowed range. After 0xE0, for example,
                // it must be 0xA0-0xBF, which rules out overlong forms; every later continuation
                // byte may be anything in 0x80-0xBF.
                low_ = 0x80;
                high_ = 0xBF;
                --need_;
                continue;
            }
            // ASCII bytes leave multiByte_ unset, so a pure-ASCII file is not taken for UTF-8 and
            // stays SingleByte.
            if (c < 0x80)
                continue;
            multiByte_ = true;
            if (c >= 0xC2 && c <= 0xDF) {
                need_ = 1;
            } else if (c == 0xE0) {
                need_ = 2;
                low_ = 0xA0;
            } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
                need_ = 2;
            } else if (c == 0xED) {
                need_ = 2;
                high_ = 0x9F;  // no surrogates
            } else if (c == 0xF0) {
                need_ = 3;
                low_ = 0x90;
            } else if (c >= 0xF1 && c <= 0xF3) {
                need_ = 3;
            } else if (c == 0xF4) {
                need_ = 3;
                high_ = 0x8F;
            } else {
                // Bytes 0x80-0xC1 and 0xF5-0xFF cannot start a sequence.
                valid_ = false;
            }
        }
    }
    // A file that ends in the middle of a sequence (need_ > 0) is not UTF-8.
    bool IsUtf8() const { return valid_ && need_ == 0 && multiByte_; }
    bool Invalid() const { return !valid_; }

private:
    int need_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
    bool valid_ = true;
    bool multiByte_ = false;
};

bool IsUtf8WithoutMark(QFile& in)
{
    TUtf8Check check;
    // Reading stops at the first invalid byte; otherwise it runs to the end of the file, and the
    // caller seeks back afterwards.
    while (!check.Invalid()) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty())
            break;
        check.Feed(block);
    }
    return check.IsUtf8();
}

}  // namespace

TTextEncoding DetectTextEncoding(QByteArrayView head)
{
    // Fewer than two bytes cannot hold any mark.
    if (head.size() < 2)
        return TTextEncoding::SingleByte;
    // UTF-32LE is tested before UTF-16LE because its mark begins with the same FF FE.
    if (head.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4)))
        return TTextEncoding::Utf32LE;
    if (head.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4)))
        return TTextEncoding::Utf32BE;
    if (head.startsWith("\xEF\xBB\xBF"))
        return TTextEncoding::Utf8;
    if (head.startsWith("\xFF\xFE"))
        return TTextEncoding::Utf16LE;
    if (head.startsWith("\xFE\xFF"))
        return TTextEncoding::Utf16BE;
    return TTextEncoding::SingleByte;
}

int ByteOrderMarkLength(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf32LE:
    case TTextEncoding::Utf32BE:
        return 4;
    case TTextEncoding::Utf8:
        return 3;
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE:
        return 2;
    case TTextEncoding::SingleByte:
        break;
    }
    return 0;
}

TTextEncoding ConvertTextFileToAnsi(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw TSourceError(QStringLiteral("Не удаётся открыть файл \"%1\": %2").arg(source, in.errorString()));
    // peek looks at the first four bytes without moving the file position.
    TTextEncoding encoding = DetectTextEncoding(in.peek(4));
    if (encoding == TTextEncoding::Utf32LE || encoding == TTextEncoding::Utf32BE)
        throw TSourceError(QStringLiteral("Файл \"%1\" записан в кодировке UTF-32, которая не поддерживается. "
                                          "Сохраните его в UTF-8 или UTF-16.")
                               .arg(source));
    const qint64 mark = ByteOrderMarkLength(encoding);
    // These are the bytes after the mark that the copy loop must read. Example: a 1003-byte UTF-8
    // file with a mark expects 1000.
    const qint64 expected = in.size() - mark;
    if ((encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE) && expected % 2 != 0)
        throw TSourceError(QStringLiteral("Ошибка в UTF16-файле: файл имеет нечётную длину."));
    // Decided on the whole file: a sample could end before the first letter.
    if (encoding == TTextEncoding::SingleByte && IsUtf8WithoutMark(in))
        encoding = TTextEncoding::Utf8;
    // The same file, unmarked and not UTF-8, needs no rewrite. A different target still receives a
    // byte-for-byte copy.
    if (encoding == TTextEncoding::SingleByte && QFileInfo(source) == QFileInfo(target))
        return encoding;
    // This skips the mark and also rewinds after the UTF-8 check, which may have read to the end.
    in.seek(mark);

    // Converted block by block into a new file that replaces the target at the end.
    QStringDecoder decoder(encoding == TTextEncoding::Utf8      ? QStringConverter::Utf8
                           : encoding == TTextEncoding::Utf16BE ? QStringConverter::Utf16BE
                                                                : QStringConverter::Utf16LE);
    // The target stays as it was until commit, which is why source and target may be the same
    // file.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw TSourceError(QStringLiteral("Не удаётся записать файл \"%1\": %2").arg(target, out.errorString()));
    qint64 read = 0;
    for (;;) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty())
            break;
        read += block.size();
        // The decoder keeps its state between blocks, so a character split at a 1 MiB boundary is
        // still decoded whole.
        const QByteArray converted =
            encoding == TTextEncoding::SingleByte ? block : ToCp1251(QString(decoder.decode(block)));
        if (out.write(converted) != converted.size())
            throw TSourceError(QStringLiteral("Не удаётся записать файл \"%1\": %2").arg(target, out.errorString()));
    }
    if (read != expected) {
        // Discarding the unwritten save file leaves the old target in place.
        out.cancelWriting();
        throw TSourceError(QStringLiteral("Ошибка при чтении файла: количество прочитаных байт не совпадает с "
                                          "количеством необходимых к прочтению."));
    }
    if (!out.commit())
        throw TSourceError(QStringLiteral("Не удаётся записать файл \"%1\": %2").arg(target, out.errorString()));
    return encoding;
}

}  // namespace velmar
