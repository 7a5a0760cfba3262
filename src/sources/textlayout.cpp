/*
 * Reads one file's section of a "schema.ini" into a TTextLayout, and turns cells of typed columns
 * into the driver's text forms. TextLayoutOf walks the section's keys once: each recognised key
 * sets its field of the layout, and column keys fill a list indexed by column number.
 * TypedCellValue dispatches on the column type to number, date or boolean parsing. A cell that
 * fails its type becomes an empty string. The code-page and date-format helpers serve only these
 * two functions.
 */
#include "sources/textlayout.h"

#include "sources/schemaini.h"
#include "sources/valuetext.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>

namespace velmar {

namespace {

// The codec of a CharacterSet value; an unknown one reads as the default, Windows-1251.
QByteArray CodecOfCharacterSet(const QString& value)
{
    // "OEM" matches in any case; a value that is neither "OEM" nor a number, such as "ANSI", falls
    // back to windows-1251.
    if (value.compare(QLatin1String("OEM"), Qt::CaseInsensitive) == 0)
        return "IBM866";
    bool number = false;
    const int page = value.toInt(&number);
    if (!number)
        return "windows-1251";
    QByteArray codec;
    if (page == 65001)
        codec = "UTF-8";
    else if (page == 20866)
        codec = "KOI8-R";
    else if (page >= 1250 && page <= 1258)
        codec = "windows-" + QByteArray::number(page);
    else
        codec = "IBM" + QByteArray::number(page);
    // A built name Qt has no decoder for, such as "IBM9999" from page 9999, falls back to
    // windows-1251 instead of failing later when decoding.
    return QStringDecoder(codec.constData()).isValid() ? codec : QByteArray("windows-1251");
}

TTextColumnType TypeOfName(const QString& type)
{
    static const QStringList integer{QStringLiteral("byte"), QStringLiteral("short"), QStringLiteral("integer"),
                                     QStringLiteral("long"), QStringLiteral("longinteger")};
    static const QStringList number{QStringLiteral("single"), QStringLiteral("double"), QStringLiteral("float"),
                                    QStringLiteral("currency"), QStringLiteral("decimal"), QStringLiteral("numeric")};
    static const QStringList boolean{QStringLiteral("bit"), QStringLiteral("boolean"), QStringLiteral("logical")};
    static const QStringList date{QStringLiteral("date"), QStringLiteral("datetime")};
    // Matching ignores case; any unlisted name, "Char" or "Text" for instance, leaves the column
    // as Text.
    const QString t = type.toLower();
    if (integer.contains(t))
        return TTextColumnType::Integer;
    if (number.contains(t))
        return TTextColumnType::Number;
    if (boolean.contains(t))
        return TTextColumnType::Boolean;
    if (date.contains(t))
        return TTextColumnType::Date;
    return TTextColumnType::Text;
}

// "Col3=Price Currency", "Col2=\"Part name\" Char Width 50": the name, then its type.
TTextColumn ColumnOfValue(const QString& value)
{
    TTextColumn column;
    QString rest = value.trimmed();
    // A quoted name runs to the next quote. Without a closing quote, the rest of the value is the
    // name and no type word remains.
    if (rest.startsWith(QLatin1Char('"'))) {
        const qsizetype close = rest.indexOf(QLatin1Char('"'), 1);
        column.name = rest.mid(1, close < 0 ? -1 : close - 1).trimmed();
        rest = close < 0 ? QString() : rest.mid(close + 1);
    } else {
        // An unquoted name ends at the first space; with no space, the whole value is the name and
        // the type stays Text.
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        column.name = rest.left(blank);
        rest = blank < 0 ? QString() : rest.mid(blank);
    }
    // Only the first word after the name is read as the type: "Char Width 50" gives "Char", so
    // Text, and "Width 50" is ignored.
    const QStringList words = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty())
        column.type = TypeOfName(words.front());
    return column;
}

// The driver's date tokens in Qt's notation: "m" is the month there, "n" the minute.
QString QtDateFormat(const QString& format)
{
    QString qt;
    // Walks runs of one letter, ignoring case, and translates each run whole. Example: "dd/mm/yyyy
    // hh:nn" becomes "dd'/'MM'/'yyyy' 'hh':'mm".
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype n = 1;
        while (i + n < format.size() && format[i + n].toLower() == c.toLower())
            ++n;
        const QString run = format.mid(i, n);
        switch (c.toLower().unicode()) {
        case 'm':
            qt += run.toUpper();
            break;
        case 'n':
            qt += QString(n, QLatin1Char('m'));
            break;
        case 'd':
        case 'y':
        case 'h':
        case 's':
            qt += run.toLower();
            break;
        default:
            // Any other character is quoted, so Qt reads it as literal text and not as a format
            // token.
            qt += QLatin1Char('\'') + run + QLatin1Char('\'');
            break;
        }
        i += n;
    }
    return qt;
}

QString DateValue(const QString& cell, const QString& driverFormat)
{
    // The file's own format is tried first, then the fixed patterns in order; the first one that
    // parses decides the result.
    QStringList formats;
    if (!driverFormat.isEmpty())
        formats << QtDateFormat(driverFormat);
    formats << QStringLiteral("yyyy-MM-dd hh:mm:ss") << QStringLiteral("yyyy-MM-dd") << QStringLiteral("dd.MM.yyyy hh:mm:ss")
            << QStringLiteral("dd.MM.yyyy") << QStringLiteral("dd.MM.yy");
    for (const QString& format : formats) {
        // A pattern that parses as a date-time gives the date and time text; one that parses only
        // as a date gives date-only text.
        const QDateTime t = QDateTime::fromString(cell, format);
        if (t.isValid())
            return DateTimeText(t.date(), t.time());
        const QDate d = QDate::fromString(cell, format);
        if (d.isValid())
            return DateTimeText(d);
    }
    return QString();
}

QString NumberValue(QString cell, QChar decimalSymbol, bool integer)
{
    // With a decimal symbol other than a dot, a cell that contains a dot is not a number. With ','
    // as the symbol, "1.234,5" gives empty, while "12,5" becomes "12.5".
    if (decimalSymbol != QLatin1Char('.')) {
        if (cell.contains(QLatin1Char('.')))
            return QString();
        cell.replace(decimalSymbol, QLatin1Char('.'));
    }
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    QString text;
    if (plain.match(cell).hasMatch()) {
        text = DecimalText(cell);
    } else {
        bool ok = false;
        const double value = cell.toDouble(&ok);
        if (!ok)
            return QString();
        text = DoubleText(value);
    }
    // For an integer column, a result with a fractional part is refused: "12.5" gives empty.
    return integer && text.contains(QLatin1Char('.')) ? QString() : text;
}

}  // namespace

TTextLayout TextLayoutOf(const QString& schemaIniPath, const QString& fileName)
{
    TSchemaIni ini;
    ini.Load(schemaIniPath);
    TTextLayout layout;
    // Takes exactly one character between the parentheses; the keyword itself matches in any case.
    static const QRegularExpression delimited(QStringLiteral("^Delimited\\((.)\\)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression columnKey(QStringLiteral("^Col(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    for (const auto& [key, value] : ini.Keys(fileName)) {
        const auto is = [&](const char* name) { return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
        if (is("Format")) {
            const QRegularExpressionMatch m = delimited.match(value);
            // TabDelimited sets a tab and Delimited(c) with an ASCII c sets c. CsvDelimited, a
            // non-ASCII c and any other value keep the current delimiter, a comma by default.
            if (value.compare(QLatin1String("TabDelimited"), Qt::CaseInsensitive) == 0)
                layout.delimiter = '\t';
            else if (m.hasMatch() && m.captured(1).front().unicode() < 0x80)
                layout.delimiter = static_cast<char>(m.captured(1).front().unicode());
        } else if (is("ColNameHeader")) {
            // An empty value keeps the default, a header line. Any other value except "False" (in
            // any case) or "0" means a header.
            if (!value.isEmpty())
                layout.header = value.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0 && value != QLatin1String("0");
        } else if (is("CharacterSet")) {
            layout.codec = CodecOfCharacterSet(value);
        } else if (is("TextDelimiter")) {
            // "none" sets the quote to 0, so the parser never treats a field as quoted. Only a
            // single ASCII character replaces the quote; longer values are ignored.
            if (value.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
                layout.quote = 0;
            else if (value.size() == 1 && value.front().unicode() < 0x80)
                layout.quote = static_cast<char>(value.front().unicode());
        } else if (is("MaxScanRows")) {
            bool ok = false;
            const int rows = value.toInt(&ok);
            // A negative or non-numeric value leaves -1, so RowsToScan picks 25 rows below a
            // header, or the whole file without one.
            if (ok && rows >= 0)
                layout.maxScanRows = rows;
        } else if (is("DecimalSymbol")) {
            // A single character only; NumberValue later swaps it for a dot.
            if (value.size() == 1)
                layout.decimalSymbol = value.front();
        } else if (is("DateTimeFormat")) {
            layout.dateTimeFormat = value;
        } else if (const QRegularExpressionMatch m = columnKey.match(key); m.hasMatch()) {
            const int n = m.captured(1).toInt();
            // Col1..Col16384; a gap leaves an untyped column without a name of its own.
            if (n >= 1 && n <= 16384) {
                // The list only grows, so the keys may come in any order: Col5 read before Col2
                // still leaves Col2 at index 1.
                if (layout.columns.size() < n)
                    layout.columns.resize(n);
                layout.columns[n - 1] = ColumnOfValue(value);
            }
        }
    }
    return layout;
}

QString TypedCellValue(const QString& cell, TTextColumnType type, const TTextLayout& layout)
{
    // Text cells come back untouched, untrimmed. Every other type trims the cell first, and a
    // blank cell gives empty.
    if (type == TTextColumnType::Text)
        return cell;
    const QString t = cell.trimmed();
    if (t.isEmpty())
        return QString();
    switch (type) {
    case TTextColumnType::Integer:
    case TTextColumnType::Number:
        return NumberValue(t, layout.decimalSymbol, type == TTextColumnType::Integer);
    case TTextColumnType::Date:
        return DateValue(t, layout.dateTimeFormat);
    case TTextColumnType::Boolean: {
        // Compares the lower-cased cell against fixed yes and no lists; "-1" counts as true, and
        // an unlisted word gives empty.
        static const QStringList yes{QStringLiteral("true"), QStringLiteral("yes"), QStringLiteral("1"),
                                     QStringLiteral("-1"), QStringLiteral("да"), QStringLiteral("истина")};
        static const QStringList no{QStringLiteral("false"), QStringLiteral("no"), QStringLiteral("0"),
                                    QStringLiteral("нет"), QStringLiteral("ложь")};
        const QString lower = t.toLower();
        return yes.contains(lower) ? BoolText(true) : no.contains(lower) ? BoolText(false) : QString();
    }
    case TTextColumnType::Text:
        break;
    }
    return cell;
}

}  // namespace velmar
