/*
 * Parses an INI file into a map from lowercased section names to maps of lowercased keys. The Read
 * methods look values up with the same lowering, and ReadInteger and ReadBool build on ReadString.
 */
#include "base/inifile.h"

#include "base/codepage.h"

#include <QFile>

namespace velmar {

bool IniFile::Load(const QString& path, QString* error)
{
    // Cleared first so that a reload, even of a missing file that returns true, keeps no old
    // sections.
    sections_.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QString text = DecodeTextFile(file.readAll());

    QHash<QString, QString>* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = &sections_[line.mid(1, line.size() - 2).trimmed().toLower()];
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Keys before any section header are dropped, as are lines without '=' or with an empty
        // key (eq 0).
        if (current && eq > 0) {
            const QString key = line.left(eq).trimmed().toLower();
            // For a duplicate key the first value wins.
            if (!current->contains(key))
                current->insert(key, line.mid(eq + 1).trimmed());
        }
    }
    return true;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const auto s = sections_.constFind(section.toLower());
    if (s == sections_.cend())
        return def;
    const auto v = s->constFind(key.toLower());
    return v == s->cend() ? def : *v;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    bool ok = false;
    // An absent key reads as an empty string, which toInt rejects, so the default is returned;
    // "12abc" also gives the default.
    const int value = ReadString(section, key, QString()).toInt(&ok);
    return ok ? value : def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::HasSection(const QString& section) const
{
    return sections_.contains(section.toLower());
}

}  // namespace velmar
