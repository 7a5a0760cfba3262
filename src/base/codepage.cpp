/*
 * Converts between Windows-1251 bytes and Qt characters, one byte per UTF-16 unit. ASCII passes
 * through, 0xC0..0xFF map arithmetically onto one contiguous range, and 0x80..0xBF go through the
 * kHigh table. DecodeTextFile falls back to FromCp1251 only when the bytes are not valid UTF-8.
 */
#include "base/codepage.h"

#include <QStringDecoder>

#include <array>

namespace velmar {

namespace {

// Bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F (А..я) and below 0x80 is ASCII.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

}  // namespace

QChar Cp1251Char(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    if (b < 0x80)
        return QChar(char16_t(b));
    // For example 0xC5 gives 0x0410 + 5 = 0x0415.
    if (b >= 0xC0)
        return QChar(char16_t(0x0410 + (b - 0xC0)));
    // The remaining bytes index the table from 0x80: byte 0x85 reads kHigh[5].
    return QChar(kHigh[b - 0x80]);
}

char Cp1251Byte(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return static_cast<char>(u);
    if (u >= 0x0410 && u <= 0x044F)
        return static_cast<char>(0xC0 + (u - 0x0410));
    // Linear search over the 64 entries; a character in neither range nor the table falls through
    // to '?'.
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == u)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

QByteArray ToCp1251(QStringView text)
{
    // One byte per UTF-16 unit, so a character outside the BMP, stored as a surrogate pair,
    // becomes two '?' bytes.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* p = out.data();
    for (const QChar c : text)
        *p++ = Cp1251Byte(c);
    return out;
}

QString FromCp1251(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (const char b : bytes)
        *p++ = Cp1251Char(b);
    return out;
}

QString DecodeTextFile(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    // Any invalid sequence sends the whole file to Windows-1251. Pure ASCII is valid UTF-8 and
    // decodes the same either way.
    if (utf8.hasError())
        return FromCp1251(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

}  // namespace velmar
