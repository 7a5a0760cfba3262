#pragma once

#include "sources/schemaini.h"

#include <QString>
#include <QStringList>

namespace velmar {

// The program's named text formats: the sections of the program's "schema.ini" (the first
// of its data directories that has one), each with a "Format" key naming its delimiter and
// other keys that are passed on to the file's section unchanged.
class TTextFormats {
public:
    // Reads the program's "schema.ini". Throws TSourceError when it is missing or names no
    // format.
    TTextFormats();
    // The formats of another "schema.ini" (tests).
    explicit TTextFormats(const QString& schemaIniPath);

    static QString ProgramSchemaIniPath();

    // LoadFormatList: the section names in file order.
    const QStringList& Names() const { return names_; }

    // The index of the format whose "Format" equals that of the file's section in the
    // source format file, or -1; a file that cannot be read is logged and gives -1.
    int FindFormatIndex(const QString& sourceFormatFile, const QString& fileName) const;

    // The format whose delimiter splits most lines of the first 2048 bytes of the file into
    // the same number of fields (quotes respected), then the one that occurs most often
    // (the earliest on a tie; 0 when none occurs). Throws TSourceError for a format whose
    // "Format" names no known delimiter, and when the file cannot be read.
    int DetectFormat(const QString& file) const;

    // Writes the keys of format index as the file's section of the target "schema.ini";
    // a section that exists takes only the format's "Format" and the keys it lacks.
    // Throws TSourceError when it cannot be written.
    void WriteFormatSection(const QString& targetIni, const QString& fileName, int index) const;

    // The delimiter a "Format" value names (TabDelimited, CsvDelimited, Delimited(c));
    // throws TSourceError for an unknown one.
    static char Delimiter(const QString& formatValue);

private:
    void Load(const QString& path);

    QString path_;
    TSchemaIni ini_;
    QStringList names_;
};

// Gives the working copy of a text file its "schema.ini" section: the format remembered
// beside the supplier's file, or the detected one, or the one the operator picks (always
// asked when interactive; asked in a load only when nothing is known yet). The choice is
// remembered beside the supplier's file under the lock named after that "schema.ini"; a
// supplier directory that cannot be written gets the section in the working copy only.
void ResolveTextFormat(const QString& sourcePath, const QString& workingDirectory, const QString& copyPath,
                       bool interactive);

}  // namespace velmar
