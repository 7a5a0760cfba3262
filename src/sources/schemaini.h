#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace velmar {

using TIniKeys = QList<QPair<QString, QString>>;

// A "schema.ini": "[section]" lines followed by "key=value" lines, names without regard
// to case. Rewriting a section keeps every other line of the file as it was, so that the
// sections of other files (and of other programs) survive. Read as UTF-8 or, when that
// does not fit, Windows-1251; written in Windows-1251 with CR LF, as the text driver and
// the other copies of the program expect.
class TSchemaIni {
public:
    // A missing file reads as empty; false with the reason when it cannot be read.
    bool Load(const QString& path, QString* error = nullptr);
    // False with the reason when the file cannot be written.
    bool Save(const QString& path, QString* error = nullptr) const;

    QStringList SectionNames() const;
    bool HasSection(const QString& section) const;
    // The keys of a section in file order, values trimmed.
    TIniKeys Keys(const QString& section) const;
    // The value of a key, or def when the section or the key is missing.
    QString Value(const QString& section, const QString& key, const QString& def = QString()) const;

    // Erases the section and writes it anew, with these keys, at the end of the file.
    void ReplaceSection(const QString& section, const TIniKeys& keys);

private:
    // The index of the section's header line, or -1; end gets the line after its last key.
    qsizetype FindSection(const QString& section, qsizetype* end = nullptr) const;

    QStringList lines_;
};

}  // namespace velmar
