/*
 * Holds a schema.ini as its list of lines, so that an edit touches only the lines of one section.
 * Load decodes and splits the file; the lookups scan the lines for a header through FindSection;
 * ReplaceSection cuts one section out and appends it anew; Save writes every line back at once.
 * Nothing reaches the disk before Save.
 */
#include "sources/schemaini.h"

#include "base/codepage.h"

#include <QFile>
#include <QSaveFile>

namespace velmar {

namespace {

// The name of a "[name]" line, or a null string for any other line.
QString SectionOfLine(const QString& line)
{
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.front() == QLatin1Char('[') && t.back() == QLatin1Char(']'))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

}  // namespace

bool TSchemaIni::Load(const QString& path, QString* error)
{
    // Cleared first, so a missing file (the early return below) leaves an empty list rather than
    // the lines of a file loaded before.
    lines_.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QString text = DecodeTextFile(file.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines_ = text.split(QLatin1Char('\n'));
    // A file ending in a line break splits into one more, empty, string: "a\nb\n" gives [a, b,
    // ""]. The last is dropped so that each Load and Save round does not add a blank line.
    if (!lines_.isEmpty() && lines_.back().isEmpty())
        lines_.removeLast();
    return true;
}

bool TSchemaIni::Save(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file whole.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QByteArray bytes;
        for (const QString& line : lines_)
            bytes += ToCp1251(line) + "\r\n";
        file.write(bytes);
        if (file.commit())
            return true;
    }
    if (error)
        *error = file.errorString();
    return false;
}

QStringList TSchemaIni::SectionNames() const
{
    QStringList names;
    for (const QString& line : lines_) {
        const QString name = SectionOfLine(line);
        if (!name.isNull())
            names.push_back(name);
    }
    return names;
}

qsizetype TSchemaIni::FindSection(const QString& section, qsizetype* end) const
{
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        if (SectionOfLine(lines_[i]).compare(section, Qt::CaseInsensitive) != 0)
            continue;
        if (end) {
            qsizetype j = i + 1;
            // The section runs to the next header line or the end of the file; comments and blank
            // lines inside it count as its own.
            while (j < lines_.size() && SectionOfLine(lines_[j]).isNull())
                ++j;
            *end = j;
        }
        return i;
    }
    return -1;
}

bool TSchemaIni::HasSection(const QString& section) const
{
    return FindSection(section) >= 0;
}

TIniKeys TSchemaIni::Keys(const QString& section) const
{
    TIniKeys keys;
    qsizetype end = 0;
    const qsizetype begin = FindSection(section, &end);
    if (begin < 0)
        return keys;
    for (qsizetype i = begin + 1; i < end; ++i) {
        const QString line = lines_[i].trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Comments, blank lines and lines with nothing before '=' are skipped; a line splits at
        // its first '=', so "a=b=c" gives key a and value b=c.
        if (line.startsWith(QLatin1Char(';')) || eq <= 0)
            continue;
        keys.push_back({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return keys;
}

QString TSchemaIni::Value(const QString& section, const QString& key, const QString& def) const
{
    for (const auto& [name, value] : Keys(section)) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return def;
}

void TSchemaIni::ReplaceSection(const QString& section, const TIniKeys& keys)
{
    qsizetype end = 0;
    const qsizetype begin = FindSection(section, &end);
    // Only the first section of that name is removed, header and all, so keys the new list lacks
    // are gone with it.
    if (begin >= 0)
        lines_.remove(begin, end - begin);
    lines_.push_back(QLatin1Char('[') + section + QLatin1Char(']'));
    for (const auto& [key, value] : keys)
        lines_.push_back(key + QLatin1Char('=') + value);
}

}  // namespace velmar
