/*
 * Packs strings into the arena's one UTF-8 block, appending each string's end offset once a check
 * shows the text and its offset still fit the limit. Add encodes UTF-16 itself in two passes,
 * first sizing and then writing; AddUtf8 copies its bytes as they are.
 */
#include "sources/stringarena.h"


namespace velmar {

void TStringArena::Reserve(qint64 bytes, qint64 strings)
{
    // Both reservations are clamped to the limit (offsets at 4 bytes each), so a book claiming
    // huge counts reserves no more than the limit.
    bytes_.reserve(size_t(qBound<qint64>(0, bytes, limit_)));
    ends_.reserve(size_t(qBound<qint64>(0, strings, limit_ / qint64(sizeof(quint32)))));
}

bool TStringArena::Fits(qint64 bytes) const
{
    // Counts the offset the new string adds: with a limit of 100, 60 bytes in 5 strings take 80,
    // so 16 more bytes fit (60+16+24=100) and 17 do not.
    return qint64(bytes_.size()) + bytes + qint64(sizeof(quint32)) * (qint64(ends_.size()) + 1) <= limit_;
}

bool TStringArena::Add(QStringView text)
{
    // The size first, so that a refused string leaves nothing behind. A surrogate without
    // its pair becomes U+FFFD, as QString::toUtf8() makes it.
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qint64 size = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            size += 1;
        } else if (c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            size += 4;
            ++i;
        } else {
            size += 3;
        }
    }
    if (!Fits(size))
        return false;
    const size_t at = bytes_.size();
    bytes_.resize(at + size_t(size));
    auto* out = reinterpret_cast<unsigned char*>(bytes_.data() + at);
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            *out++ = static_cast<unsigned char>(c);
            continue;
        }
        // U+0080 to U+07FF take two bytes: é (U+00E9) gives C3 A9.
        if (c < 0x800) {
            *out++ = static_cast<unsigned char>(0xC0 | c >> 6);
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), p[++i]);
            *out++ = static_cast<unsigned char>(0xF0 | c >> 18);
            *out++ = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
        } else {
            if (QChar::isSurrogate(c))
                c = QChar::ReplacementCharacter;
            *out++ = static_cast<unsigned char>(0xE0 | c >> 12);
        }
        *out++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    ends_.push_back(quint32(bytes_.size()));
    return true;
}

bool TStringArena::AddUtf8(QByteArrayView text)
{
    if (!Fits(text.size()))
        return false;
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    ends_.push_back(quint32(bytes_.size()));
    return true;
}

}  // namespace velmar
