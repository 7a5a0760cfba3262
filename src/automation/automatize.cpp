/*
 * Parses an unattended run's command line into the fields of Automatize. splitItems cuts the text
 * into items, and valueOf finds the first item of a name without regard to case. intOf turns that
 * value into a number, noting non-numeric or out-of-range values in badValues_. The constructor
 * also notes the item names it does not know in unknownNames_. A file-scope flag set by
 * AcceptReplacementLists decides whether replacelist_id is known and read, so it must be set
 * before any Automatize is built.
 */
#include "automation/automatize.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace velmar {

namespace {

// Control characters count as blanks between items, like the blank itself.
bool isBlank(QChar c)
{
    // Every code unit up to and including the blank counts, so tabs and newlines separate items as
    // well.
    return c.unicode() <= u' ';
}

// Items end at a blank or a comma outside quotes. For example, a=1, "b=x y",c gives three items:
// a=1, b=x y and c.
QStringList splitItems(const QString& line)
{
    QStringList items;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && isBlank(line[i]))
        ++i;
    while (i < n) {
        QString item;
        if (line[i] == u'"') {
            // An unterminated quote takes the rest of the line.
            ++i;
            while (i < n) {
                if (line[i] == u'"') {
                    // A doubled quote inside quotes is one literal quote and does not end the
                    // item.
                    if (i + 1 < n && line[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += line[i++];
            }
        } else {
            const qsizetype start = i;
            // In an unquoted item a double quote is an ordinary character.
            while (i < n && !isBlank(line[i]) && line[i] != u',')
                ++i;
            item = line.mid(start, i - start);
        }
        items.append(item);
        while (i < n && isBlank(line[i]))
            ++i;
        // Only one comma is consumed per separator, so ",," yields an empty item. A trailing comma
        // adds nothing.
        if (i < n && line[i] == u',') {
            do
                ++i;
            while (i < n && isBlank(line[i]));
        }
    }
    return items;
}

// The value of the first item with this name; empty when there is none.
QString valueOf(const QStringList& items, QLatin1String name)
{
    for (const QString& item : items) {
        const qsizetype eq = item.indexOf(u'=');
        // Only the part before the first '=' is compared, so the value may itself contain '='.
        if (eq >= 0 && QStringView(item).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return QString();
}

// The number of the item; a value that is not one of [min, max] reads as 0 and is noted.
int intOf(const QStringList& items, QLatin1String name, QStringList& bad, int min = 0,
          int max = std::numeric_limits<int>::max())
{
    const QString value = valueOf(items, name);
    // A missing or empty value gives 0 and is not noted as bad.
    if (value.isEmpty())
        return 0;
    bool ok = false;
    // Only decimal text converts. For example, mode=3 lies outside [0, 2], so it reads as 0 and
    // "mode=3" is noted.
    const int n = value.toInt(&ok, 10);
    if (ok && n >= min && n <= max)
        return n;
    bad << QString(name) + QLatin1Char('=') + value;
    return 0;
}

bool replacementListsAccepted = false;

}  // namespace

void Automatize::AcceptReplacementLists(bool accept)
{
    replacementListsAccepted = accept;
}

QStringList Automatize::KnownNames()
{
    QStringList names{QStringLiteral("pricelist_id"), QStringLiteral("updpricelist_id"), QStringLiteral("detaillist_id"),
                      QStringLiteral("crosslist_id")};
    if (replacementListsAccepted)
        names << QStringLiteral("replacelist_id");
    names << QStringLiteral("articlelist_id") << QStringLiteral("connection") << QStringLiteral("login")
          << QStringLiteral("password") << QStringLiteral("YES") << QStringLiteral("close") << QStringLiteral("mode")
          << QStringLiteral("UpdateOnly");
    return names;
}

QStringList Automatize::KnownNamesText()
{
    QStringList names = KnownNames();
    // The numbered price-list form is listed second, right after pricelist_id.
    names.insert(1, QStringLiteral("pricelist_id_N"));
    return names;
}

Automatize::Automatize(const QString& rawCommandLine)
{
    const QStringList items = splitItems(rawCommandLine);
    const QStringList known = KnownNames();
    // The pattern matches pricelist_id_1 or pricelist_id_12, but not pricelist_id_0 or
    // pricelist_id_01.
    static const QRegularExpression series(QStringLiteral("^pricelist_id_[1-9][0-9]*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const QString& item : items) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = item.left(eq);
        // Items without '=' are skipped. Each unknown name is noted once, compared with case.
        if (!known.contains(name, Qt::CaseInsensitive) && !series.match(name).hasMatch() &&
            !unknownNames_.contains(name))
            unknownNames_ << name;
    }

    // Numbers are read from 1 upwards and stop at the first one that is missing or empty. With
    // pricelist_id_1 and pricelist_id_3 but no _2, only the first is read.
    for (int number = 1;; ++number) {
        const QByteArray name = "pricelist_id_" + QByteArray::number(number);
        const QString value = valueOf(items, QLatin1String(name));
        if (value.isEmpty())
            break;
        // A bad value is still appended, as 0.
        priceListIds.append(intOf(items, QLatin1String(name), badValues_));
    }
    // The plain pricelist_id comes after the numbered ones, and only when it is nonzero.
    if (const int id = intOf(items, QLatin1String("pricelist_id"), badValues_); id != 0)
        priceListIds.append(id);

    updateListId = intOf(items, QLatin1String("updpricelist_id"), badValues_);
    nomenclatureListId = intOf(items, QLatin1String("detaillist_id"), badValues_);
    crossListId = intOf(items, QLatin1String("crosslist_id"), badValues_);
    if (replacementListsAccepted)
        replaceListId = intOf(items, QLatin1String("replacelist_id"), badValues_);
    articleListId = intOf(items, QLatin1String("articlelist_id"), badValues_);
    // A '~' stands for a blank in the profile name, since a blank would split the item.
    connection = valueOf(items, QLatin1String("connection")).replace(u'~', u' ');
    login = valueOf(items, QLatin1String("login"));
    password = valueOf(items, QLatin1String("password"));
    // YES and close are on for any positive number.
    automaticConfirmation = intOf(items, QLatin1String("YES"), badValues_) > 0;
    closeAtEnd = intOf(items, QLatin1String("close"), badValues_) > 0;
    nomenclatureMode = intOf(items, QLatin1String("mode"), badValues_, 0, 2);
    updateOnlyMinutes = intOf(items, QLatin1String("UpdateOnly"), badValues_);
}

Automatize::Automatize(const QStringList& arguments)
    : Automatize(RawCommandLine(arguments))
{
}

QString Automatize::RawCommandLine(const QStringList& arguments)
{
    QStringList parts;
    parts.reserve(arguments.size());
    for (const QString& argument : arguments) {
        // Arguments with no blank-class character pass bare. Others, including empty ones, are
        // quoted with their quotes doubled, which splitItems reads back as one item.
        if (!argument.isEmpty() && std::none_of(argument.begin(), argument.end(), isBlank)) {
            parts.append(argument);
            continue;
        }
        QString quoted = argument;
        quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
        parts.append(QLatin1Char('"') + quoted + QLatin1Char('"'));
    }
    return parts.join(QLatin1Char(' '));
}

QString Automatize::HelpText()
{
    return QStringLiteral(
        "Параметры командной строки Velmar:\n"
        "pricelist_id=ID\n"
        "updpricelist_id=ID\n"
        "detaillist_id=ID\n"
        "crosslist_id=ID\n"
        "articlelist_id=ID\n"
        "\n"
        "connection=имя_базы_данных\n"
        "login=логин\n"
        "password=пароль (опционно)\n"
        "\n"
        "mode=режим_загрузки (0-все, 1-только известные, 2-только новые)\n"
        "YES=1 (автоматическое подтверждение)\n"
        "close=1 (автоматическое закрытие программы)\n"
        "UpdateOnly=<N> (загружать файл, только если он изменился не менее N минут назад)\n"
        "\n"
        "параметры передаются через запятую без разделитей, например так:\n"
        "pricelist_id=10,connection=velmar_123,login=uservasya,password=lurko,mode=0,YES=1,"
        "close=1,UpdateOnly=5\n");
}

}  // namespace velmar
