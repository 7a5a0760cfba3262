/*
 * Builds the parameter line and shell script that start an unattended load, and writes the script
 * and a password file. AutomatizeOptionsProblem checks that the profile name and login survive the
 * parser of the parameter line. AutomatizeParameters appends them, with the mode and flags, to the
 * list parameters. ScriptCommandLine quotes everything for sh, and ScriptText starts a new script
 * or appends a line to an existing one. Both files go through QSaveFile and are then given
 * owner-only modes.
 */
#include "automation/automatizescript.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>

namespace velmar {

QString AutomatizeOptionsProblem(const TAutomatizeOptions& options)
{
    // The parameter line splits at commas and blanks, the name ends at "=", "~" reads as a
    // blank and quotes group items: a name holding one of them comes back as another name.
    static const QString profileSeparators = QStringLiteral(",=~\"");
    for (const QChar c : options.profileName) {
        // Control characters are refused, but the blank is allowed because it travels as '~'.
        if (profileSeparators.contains(c) || c.unicode() < u' ')
            return QStringLiteral("Имя профиля подключения \"") + options.profileName +
                   QStringLiteral("\" содержит символ \"") + c +
                   QStringLiteral("\": такое имя нельзя передать в параметрах автоматической загрузки. "
                                  "Переименуйте профиль (без символов , = ~ \").");
    }
    // Checked after the characters: an empty name, one of only blanks, or "0" counts as no
    // profile.
    if (options.profileName.trimmed().isEmpty() || options.profileName.trimmed() == QLatin1String("0"))
        return QStringLiteral("Не выбран профиль подключения.");
    static const QString loginSeparators = QStringLiteral(",=\"");
    for (const QChar c : options.login) {
        // Logins get no '~' substitution, so the blank itself is refused, while '~' is allowed.
        if (loginSeparators.contains(c) || c.unicode() <= u' ')
            return QStringLiteral("Имя пользователя \"") + options.login + QStringLiteral("\" содержит символ \"") + c +
                   QStringLiteral("\": такое имя нельзя передать в параметрах автоматической загрузки.");
    }
    return QString();
}

QString AutomatizeParameters(const QString& listParameters, const TAutomatizeOptions& options)
{
    QString p = listParameters;
    // For example, the profile "main db" becomes connection=main~db.
    p += QStringLiteral(",connection=") + QString(options.profileName).replace(u' ', u'~');
    // The login item is left out when empty; the password never goes into this line.
    if (!options.login.isEmpty())
        p += QStringLiteral(",login=") + options.login;
    p += QStringLiteral(",mode=") + QString::number(options.mode);
    p += QStringLiteral(",YES=") + QString::number(options.confirm ? 1 : 0);
    p += QStringLiteral(",close=") + QString::number(options.close ? 1 : 0);
    p += QStringLiteral(",UpdateOnly=") + QString::number(options.updateOnlyMinutes);
    return p;
}

QString ShellQuote(const QString& text)
{
    QString quoted = text;
    // Each single quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString ScriptCommandLine(const QString& loaderPath, const QString& parameters, const QString& passwordFile,
                          const QString& programHome)
{
    QString line;
    // The sh prefix form sets VELMAR_HOME for the loader command only.
    if (!programHome.isEmpty())
        line = QStringLiteral("VELMAR_HOME=") + ShellQuote(programHome) + QLatin1Char(' ');
    line += ShellQuote(loaderPath);
    if (!passwordFile.isEmpty())
        line += QStringLiteral(" --password-file ") + ShellQuote(passwordFile);
    // The whole parameter line reaches the loader as one shell word.
    return line + QLatin1Char(' ') + ShellQuote(parameters);
}

QString ScriptText(const QString& existing, const QString& commandLine)
{
    // A new script gets an sh first line. An existing one gains a final newline if it lacks one,
    // before the command is added.
    if (existing.isEmpty())
        return QStringLiteral("#!/bin/sh\n") + commandLine + QLatin1Char('\n');
    QString text = existing;
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text + commandLine + QLatin1Char('\n');
}

namespace {

QString WriteFile(const QString& path, const QByteArray& data, QFile::Permissions permissions)
{
    QSaveFile file(path);
    // Any failed step, a short write included, abandons the save and reports the file's error
    // string.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions) || file.write(data) != data.size() ||
        !file.commit())
        return QStringLiteral("Не удалось записать файл ") + path + QStringLiteral(": ") + file.errorString();
    // A file that existed keeps its old mode through QSaveFile's rename on some systems.
    if (!QFile::setPermissions(path, permissions))
        return QStringLiteral("Не удалось изменить права доступа к файлу ") + path;
    return QString();
}

}  // namespace

QString WriteAutomatizeScript(const QString& path, const QString& commandLine, bool append)
{
    QString existing;
    if (append) {
        // Appending needs the old file to be readable, so a missing file is an error rather than
        // an empty script.
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly))
            return QStringLiteral("Не удалось прочитать файл ") + path + QStringLiteral(": ") + old.errorString();
        existing = QString::fromUtf8(old.readAll());
        // A script written elsewhere may end its lines with CR LF.
        existing.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    // Scripts get owner read, write and execute, and nothing for anyone else.
    return WriteFile(path, ScriptText(existing, commandLine).toUtf8(),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString PasswordFileFor(const QString& scriptPath, const QString& login)
{
    // The login is percent-encoded so that it stays one file name beside the script. For example,
    // the login "a b" gives <script>.a%20b.password.
    return scriptPath + QLatin1Char('.') + QString::fromLatin1(QUrl::toPercentEncoding(login)) +
           QStringLiteral(".password");
}

QString WritePasswordFile(const QString& path, const QString& password)
{
    // The password is written as UTF-8 with one trailing newline, readable and writable by the
    // owner only.
    return WriteFile(path, password.toUtf8() + '\n', QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace velmar
