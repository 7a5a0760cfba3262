#pragma once

#include <QString>

namespace velmar {

// What the operator chose for a scheduled run besides the list.
struct TAutomatizeOptions {
    QString profileName;  // the connection profile, blanks allowed
    QString login;
    int mode = 0;  // nomenclature update mode, 0 to 2
    bool confirm = true;
    bool close = true;
    int updateOnlyMinutes = 0;
};

// Why the profile name or login cannot be written into a parameter word that reads back
// as it stands (the separators of the parameter line, "~" standing for a blank, quotes);
// empty when it can.
QString AutomatizeOptionsProblem(const TAutomatizeOptions& options);

// The parameter word: the list's own parameters, then connection (blanks as "~"), login
// when given, mode, YES, close and UpdateOnly. The password is never part of it.
QString AutomatizeParameters(const QString& listParameters, const TAutomatizeOptions& options);

// The text quoted for the shell: one word, nothing in it expanded.
QString ShellQuote(const QString& text);

// The command line that runs the loader with the parameter word; with a password file the
// loader reads the password from it, otherwise from VELMAR_PASSWORD of the environment.
// programHome, when given, is the program directory the loader is to use (VELMAR_HOME):
// the one the desk ran with, where the connection profiles are.
QString ScriptCommandLine(const QString& loaderPath, const QString& parameters, const QString& passwordFile,
                          const QString& programHome = QString());

// The script's text after adding the command line: a new script (or one overwritten) is
// "#!/bin/sh" and the line; an existing one keeps its lines and gets the line at its end.
QString ScriptText(const QString& existing, const QString& commandLine);

// Writes the script (UTF-8, LF, mode 0700), appending to an existing one when asked;
// the error text when it cannot.
QString WriteAutomatizeScript(const QString& path, const QString& commandLine, bool append);

// The password file of a login beside a script: its name, the login (percent-encoded, so
// that it stays one file name) and ".password". Each login of a script has its own.
QString PasswordFileFor(const QString& scriptPath, const QString& login);
// Writes the password as the file's one line, readable by its owner only (0600).
QString WritePasswordFile(const QString& path, const QString& password);

}  // namespace velmar
