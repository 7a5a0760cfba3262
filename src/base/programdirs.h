#pragma once

#include <QString>
#include <QStringList>

namespace velmar {

// Where the program keeps its own files. A program directory holds them all together:
// the one named by VELMAR_HOME, else the executable's own directory while the user may
// write there and it is not the bin directory of an installed prefix. An installed
// program keeps them in the user's XDG directories instead and finds the shipped ones
// (templates, text formats) in the prefix's share/velmar.
struct TProgramDirs {
    QString config;     // connect.ini, velmar.ini, proxy_auth.ini
    QString state;      // velmar.log and the upload logs; the current directory of a run
    QStringList data;   // SQLTemplates, schema.ini: searched in this order
    bool programDirectory = false;  // all of the above are one directory

    // The directories for this process's environment (VELMAR_HOME, HOME, XDG_CONFIG_HOME,
    // XDG_STATE_HOME, XDG_DATA_HOME, XDG_DATA_DIRS) and an executable in executableDir.
    static TProgramDirs Resolve(const QString& executableDir);

    // The installed program's shipped files beside executableDir: <prefix>/share/velmar.
    static QString InstalledDataDir(const QString& executableDir);

    QString LogFile() const { return state + QStringLiteral("/velmar.log"); }
    QString IniFile() const { return config + QStringLiteral("/velmar.ini"); }

    // relativePath in the first data directory that has it; where none has it, its place
    // in the first one (the user's own), so that a message names a sensible path. An
    // absolute path is taken as it is.
    QString DataFile(const QString& relativePath) const;
    // The names of the files matching pattern in the folder relativePath of every data
    // directory, each name once, sorted.
    QStringList DataFileNames(const QString& relativePath, const QString& pattern) const;

    // Creates the config and state directories that are missing, private to the user.
    void Create() const;
};

// The directories of this process (its executable and its environment at the call).
TProgramDirs ProgramDirs();

}  // namespace velmar
