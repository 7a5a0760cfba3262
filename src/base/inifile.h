#pragma once

#include <QHash>
#include <QString>

namespace velmar {

// A read-only INI file as the program's ini files are kept: "[section]" lines and
// "key=value" lines, section and key names without regard to case, text in UTF-8 or,
// when it is not valid UTF-8, Windows-1251. A missing file reads as empty.
class IniFile {
public:
    // False with an error text when the file exists but cannot be read.
    bool Load(const QString& path, QString* error = nullptr);

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // An integer value; text that is not a number gives the default.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Stored as an integer: any non-zero value is true.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    bool HasSection(const QString& section) const;

private:
    QHash<QString, QHash<QString, QString>> sections_;
};

}  // namespace velmar
