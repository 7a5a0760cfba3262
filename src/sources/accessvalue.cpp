/*
 * Turns the raw bytes and doubles that Access rows store into text, and names the column types
 * that cannot be read as text. Date/Time doubles are split into whole days and a time of day,
 * Large Number is read as eight little-endian bytes, and Date/Time Extended is parsed from fixed
 * ASCII digit fields through Digits. An empty QString means the input holds no value of the type;
 * the functions share no state.
 */
#include "sources/accessvalue.h"

#include "sources/valuetext.h"

#include <QDate>
#include <QTime>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace velmar {

namespace {

// Type codes of the column definitions.
enum : int {
    kBool = 0x01,
    kByte = 0x02,
    kInt = 0x03,
    kLong = 0x04,
    kMoney = 0x05,
    kFloat = 0x06,
    kDouble = 0x07,
    kDateTime = 0x08,
    kBinary = 0x09,
    kText = 0x0A,
    kOle = 0x0B,
    kMemo = 0x0C,
    kGuid = 0x0F,
    kNumeric = 0x10,
    kComplex = 0x12,
    kBigInt = 0x13,
    kExtendedDate = 0x14,
};

// Two bits of the extended flags. Either one makes AccessUnreadableColumnKind report a calculated
// column, whatever its type code.
constexpr int kCalculatedFlags = 0xC0;

// The number written by count ASCII digits, or -1 when any of them is not a digit.
qint64 Digits(QByteArrayView bytes, qsizetype from, qsizetype count)
{
    // The caller keeps from + count within bytes; AccessExtendedDateText checks the size before
    // calling. For example, "0000000000000000042" gives 42.
    qint64 value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = bytes[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

QString AccessDateText(double value)
{
    // Days count from 30.12.1899; the time of day counts forward from midnight even for
    // negative days.
    if (!std::isfinite(value) || std::fabs(value) > 3e6)
        return QString();
    // trunc goes toward zero and the fraction is taken unsigned. So -1.25 gives day -1 and 21600
    // s, which is 1899-12-29 06:00:00.
    double days = std::trunc(value);
    qint64 seconds = std::llround(std::fabs(value - days) * 86400.0);
    // Rounding a fraction just under 1 gives 86400 s, which becomes midnight of the next day.
    if (seconds >= 86400) {
        seconds = 0;
        days += 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    return DateTimeText(date, QTime(0, 0).addSecs(int(seconds)));
}

QString AccessBigIntText(QByteArrayView bytes)
{
    if (bytes.size() < 8)
        return QString();
    qint64 value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return QString::number(qFromLittleEndian(value));
}

QString AccessExtendedDateText(QByteArrayView bytes)
{
    // Forty bytes cover all three digit fields, and byte 19 must be the colon after the days.
    if (bytes.size() < 40 || bytes[19] != ':')
        return QString();
    // The days are bytes 0–18, the seconds bytes 20–31, and the ticks follow them directly at
    // bytes 32–38.
    const qint64 days = Digits(bytes, 0, 19);
    const qint64 seconds = Digits(bytes, 20, 12);
    const qint64 ticks = Digits(bytes, 32, 7);
    // 31.12.9999 is day 3,652,058.
    if (days < 0 || days > 3652058 || seconds < 0 || seconds >= 86400 || ticks < 0)
        return QString();
    const QDate date = QDate(1, 1, 1).addDays(days);
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (seconds == 0 && ticks == 0)
        return text;
    text += QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral(" hh:mm:ss"));
    if (ticks != 0) {
        // The ticks are padded to 7 digits and then lose their trailing zeros. For 45296 s and
        // 5000000 ticks this gives "12:34:56.5"; 120 ticks give ".000012".
        QString fraction = QStringLiteral("%1").arg(ticks, 7, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        text += QLatin1Char('.') + fraction;
    }
    return text;
}

QString AccessUnreadableColumnKind(int type, int extendedFlags)
{
    // The calculated check comes before the type, so a calculated Long or Text column is still
    // reported.
    if (extendedFlags & kCalculatedFlags)
        return QStringLiteral("вычисляемое поле");
    switch (type) {
    case kBool:
    case kByte:
    case kInt:
    case kLong:
    case kMoney:
    case kFloat:
    case kDouble:
    case kDateTime:
    case kText:
    case kMemo:
    case kGuid:
    case kNumeric:
    case kBigInt:
    case kExtendedDate:
        return QString();
    case kOle:
        return QStringLiteral("объект OLE");
    case kBinary:
        return QStringLiteral("двоичные данные");
    case kComplex:
        return QStringLiteral("вложение или поле с несколькими значениями");
    default:
        // Codes not listed above come back with their number in the message.
        return QStringLiteral("неизвестный тип данных %1").arg(type);
    }
}

}  // namespace velmar
