/*
 * Turns stored values into text: decimal strings are normalised, doubles and floats are written in
 * shortest fixed notation, scaled integers become decimal strings, dates are ISO dates with an
 * optional time, and booleans are True or False.
 */
#include "sources/valuetext.h"

#include <charconv>
#include <cmath>

namespace velmar {

namespace {

template <typename T>
QString ShortestText(T value)
{
    if (std::isnan(value) || std::isinf(value))
        return QString();
    // Fixed notation of the smallest double needs a little over 1,000 characters.
    char buffer[1100];
    // Without a precision, to_chars writes the fewest digits that read back as the same value;
    // fixed format keeps long codes free of an exponent.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Negative zero prints as "-0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

}  // namespace

QString DecimalText(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    const qsizetype intStart = i;
    // Only ASCII digits count; isDigit alone would also accept digits of other scripts.
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 0x80)
        ++i;
    QStringView intPart = t.mid(intStart, i - intStart);
    QStringView fracPart;
    if (i < t.size() && t[i] == u'.') {
        const qsizetype fracStart = ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 0x80)
            ++i;
        fracPart = t.mid(fracStart, i - fracStart);
    }
    // Anything left after the digits, such as an exponent, a comma or a second dot, or a string
    // with no digits at all, comes back unchanged: "1e5" and "." are returned as they are.
    if (i != t.size() || (intPart.isEmpty() && fracPart.isEmpty()))
        return t.toString();

    // At least one digit is kept, so "000" gives "0". An empty integer part, as in ".5", becomes
    // "0" below, giving "0.5".
    while (intPart.size() > 1 && intPart.front() == u'0')
        intPart = intPart.mid(1);
    while (!fracPart.isEmpty() && fracPart.back() == u'0')
        fracPart.chop(1);

    QString result = intPart.isEmpty() ? QStringLiteral("0") : intPart.toString();
    if (!fracPart.isEmpty())
        result += u'.' + fracPart.toString();
    // The sign is dropped on zero, so "-0.00" gives "0".
    if (negative && result != QLatin1String("0"))
        result.prepend(u'-');
    return result;
}

QString DoubleText(double value)
{
    return ShortestText(value);
}

QString FloatText(float value)
{
    return ShortestText(value);
}

QString ScaledIntegerText(qint64 value, int scale)
{
    const bool negative = value < 0;
    // The magnitude as unsigned, so that the smallest qint64 does not overflow.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    QString digits = QString::number(magnitude);
    // The padding puts at least one digit before the point: value 5 with scale 4 gives "00005",
    // then "0.0005". Value 125000 gives "12.5000", which DecimalText trims to "12.5".
    if (digits.size() <= scale)
        digits.prepend(QString(scale + 1 - digits.size(), u'0'));
    const QString text = digits.left(digits.size() - scale) + u'.' + digits.right(scale);
    return DecimalText(negative ? u'-' + text : text);
}

QString DateTimeText(QDate date, QTime time)
{
    if (!date.isValid())
        return QString();
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    // A time under one second past midnight counts as midnight, and only whole seconds are
    // written.
    if (time.isValid() && time.msecsSinceStartOfDay() >= 1000)
        text += time.toString(QStringLiteral(" hh:mm:ss"));
    return text;
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace velmar
