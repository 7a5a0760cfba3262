/*
 * Makes spreadsheet cell numbers into display text and sorts number formats into date, time,
 * date-time or duration kinds. DateKindOfBuiltinFormat and DateKindOfFormatCode pick a TDateKind
 * from a format id or a format code. FormatSerialDate then writes the serial value in the form of
 * that kind. It falls back to FormatCellNumber for None and for serials outside the calendar. None
 * of the functions keep state.
 */
#include "sources/cellformat.h"

#include <QDate>

#include <charconv>
#include <cmath>

namespace velmar {

QString FormatCellNumber(double value)
{
    if (!std::isfinite(value))
        return QString();
    if (value == 0)
        return QStringLiteral("0");
    // 15 significant digits as "d.dddddddddddddde±x", then laid out without the exponent.
    char sci[32];
    // A precision of 14 in scientific form gives 15 significant digits, e.g. 0.1 + 0.2 ->
    // "3.00000000000000e-01". The longest result, about 23 characters, fits in 32.
    const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[16];
    int n = 0;
    for (; p < res.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            digits[n++] = *p;
    }
    int exponent = 0;
    // from_chars accepts a leading '-' but not '+', so the '+' after the 'e' is skipped.
    std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exponent);
    // At least one digit is kept: "300000000000000" becomes "3".
    while (n > 1 && digits[n - 1] == '0')
        --n;

    // The decimal point stands after digit number exponent + 1.
    QString text;
    text.reserve(n + std::abs(exponent) + 3);
    if (negative)
        text += QLatin1Char('-');
    // Traces: 12.5 has digits "125" and exponent 1, so the point goes after 2 digits. 0.3 has
    // exponent -1, so pointAfter 0 gives "0.3". 1e-7 gives pointAfter -6, so six zeros follow
    // "0.". 4600210290001 has 13 digits and pointAfter 13, so no point is written.
    const int pointAfter = exponent + 1;
    if (pointAfter <= 0) {
        text += QLatin1String("0.");
        text += QString(-pointAfter, QLatin1Char('0'));
        text += QLatin1String(digits, n);
    } else if (pointAfter >= n) {
        text += QLatin1String(digits, n);
        text += QString(pointAfter - n, QLatin1Char('0'));
    } else {
        text += QLatin1String(digits, pointAfter);
        text += QLatin1Char('.');
        text += QLatin1String(digits + pointAfter, n - pointAfter);
    }
    return text;
}

QString FormatSerialDate(double serial, TDateKind kind, bool date1904)
{
    // 1.5 gives 129600 s, which is "36:00:00". The sign is written only when something is left
    // after rounding, so a tiny negative value prints "00:00:00".
    if (kind == TDateKind::Elapsed && std::isfinite(serial) && std::abs(serial) < 2958466) {
        const qint64 total = std::llround(std::abs(serial) * 86400.0);
        return QStringLiteral("%1%2:%3:%4")
            .arg(serial < 0 && total > 0 ? QStringLiteral("-") : QString())
            .arg(total / 3600, 2, 10, QLatin1Char('0'))
            .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(total % 60, 2, 10, QLatin1Char('0'));
    }
    // 9999-12-31 is the last day a spreadsheet knows.
    if (kind == TDateKind::None || kind == TDateKind::Elapsed || !std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return FormatCellNumber(serial);
    // serial is non-negative here, so floor equals trunc. Rounding the fraction up to 86400 moves
    // to the next day.
    qint64 days = static_cast<qint64>(std::floor(serial));
    qint64 seconds = std::llround((serial - static_cast<double>(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (kind == TDateKind::Time)
        return time;
    // The 1900 system counts a 29 February 1900 that never was: from day 61 on, the
    // epoch is one day earlier.
    QDate epoch = date1904 ? QDate(1904, 1, 1) : days < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    const QString date = epoch.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    return kind == TDateKind::Date ? date : date + QLatin1Char(' ') + time;
}

TDateKind DateKindOfBuiltinFormat(int id)
{
    // Only the ids listed here have a kind; any other id gives None. 46 is the only elapsed id.
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
        (id >= 50 && id <= 58))
        return TDateKind::Date;
    if (id == 22)
        return TDateKind::DateTime;
    if (id == 46)  // [h]:mm:ss
        return TDateKind::Elapsed;
    if ((id >= 18 && id <= 21) || id == 32 || id == 33 || id == 45 || id == 47)
        return TDateKind::Time;
    return TDateKind::None;
}

TDateKind DateKindOfFormatCode(const QString& code)
{
    bool date = false;
    bool time = false;
    bool month = false;
    bool elapsed = false;
    // Only the first section counts (positive numbers); quoted text, escaped characters,
    // fill and padding characters and bracketed colours or conditions say nothing.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('"')) {
            // A quote with no closing quote ends the scan.
            i = code.indexOf(QLatin1Char('"'), i + 1);
            if (i < 0)
                break;
            continue;
        }
        // The next character is skipped, so the 'd' in "\d" or the ')' in "_)" counts for nothing.
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                break;
            // Elapsed time: [h], [mm], [ss].
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            // Only brackets that hold one repeated letter count as elapsed, such as [h] or [mm];
            // [Red] or [>100] are skipped.
            if (!inside.isEmpty() && (inside.count(QLatin1Char('h')) == inside.size() ||
                                      inside.count(QLatin1Char('m')) == inside.size() ||
                                      inside.count(QLatin1Char('s')) == inside.size()))
                elapsed = true;
            i = end;
            continue;
        }
        switch (c.toLower().unicode()) {
        case 'y':
        case 'd':
            date = true;
            break;
        case 'h':
        case 's':
            time = true;
            break;
        case 'm':
            month = true;
            break;
        case 'a':  // AM/PM
            // An 'a' counts only as the start of AM/PM or A/P. Other a's, as in quoted-free text,
            // are ignored.
            if (code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0 ||
                code.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0)
                time = true;
            break;
        default:
            break;
        }
    }
    // A duration counts its days in hours; a date part beside it would be odd but wins.
    if (elapsed && !date)
        return TDateKind::Elapsed;
    // "m" alone is a month; beside hours or seconds it is minutes.
    if (month && !time && !elapsed)
        date = true;
    if (date && time)
        return TDateKind::DateTime;
    if (date)
        return TDateKind::Date;
    if (time)
        return TDateKind::Time;
    return TDateKind::None;
}

}  // namespace velmar
