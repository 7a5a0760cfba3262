#include "base/programdirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace velmar {

namespace {

const QString kVelmar = QStringLiteral("/velmar");

// An XDG base directory: the variable when it holds an absolute path (relative ones are
// ignored, as the base directory rules say), else its default under the home directory.
QString XdgBaseDir(const char* variable, const QString& defaultInHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + defaultInHome;
}

// Whether the program's files may be kept in dir. Permission bits that deny writing count
// for root too: root could write anyway, but a directory made read-only is not meant for
// them.
bool MayKeepFilesIn(const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir);
    struct stat st {};
    if (::access(path.constData(), W_OK) != 0 || ::stat(path.constData(), &st) != 0)
        return false;
    return ::geteuid() != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Like mkpath, but every directory it makes is private to the user.
void MakePrivatePath(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() || info.absolutePath() == path)
        return;
    MakePrivatePath(info.absolutePath());
    QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

QString TProgramDirs::InstalledDataDir(const QString& executableDir)
{
    return QDir::cleanPath(executableDir + QStringLiteral("/" VELMAR_BIN_TO_DATADIR) + kVelmar);
}

TProgramDirs TProgramDirs::Resolve(const QString& executableDir)
{
    TProgramDirs dirs;
    const QString installed = InstalledDataDir(executableDir);
    QString programDir;
    const QString home = qEnvironmentVariable("VELMAR_HOME");
    if (!home.isEmpty())
        programDir = QDir(home).absolutePath();
    else if (MayKeepFilesIn(executableDir) && !QFileInfo(installed).isDir())
        programDir = QDir(executableDir).absolutePath();
    if (!programDir.isEmpty()) {
        dirs.config = dirs.state = programDir;
        dirs.data = QStringList{programDir};
        dirs.programDirectory = true;
        return dirs;
    }

    dirs.config = XdgBaseDir("XDG_CONFIG_HOME", QStringLiteral("/.config")) + kVelmar;
    dirs.state = XdgBaseDir("XDG_STATE_HOME", QStringLiteral("/.local/state")) + kVelmar;
    dirs.data << XdgBaseDir("XDG_DATA_HOME", QStringLiteral("/.local/share")) + kVelmar;
    // The shop's own files for every user of the machine (/usr/local/share/velmar) come
    // before the shipped ones.
    QString systemDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (systemDirs.isEmpty())
        systemDirs = QStringLiteral("/usr/local/share/:/usr/share/");
    for (const QString& dir : systemDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString candidate = QDir::cleanPath(dir + kVelmar);
        if (QDir::isAbsolutePath(dir) && !dirs.data.contains(candidate))
            dirs.data << candidate;
    }
    if (!dirs.data.contains(installed))
        dirs.data << installed;
    return dirs;
}

QString TProgramDirs::DataFile(const QString& relativePath) const
{
    for (const QString& dir : data) {
        const QString path = QDir(dir).filePath(relativePath);
        if (QFileInfo::exists(path))
            return path;
    }
    return QDir(data.front()).filePath(relativePath);
}

QStringList TProgramDirs::DataFileNames(const QString& relativePath, const QString& pattern) const
{
    QStringList names;
    for (const QString& dir : data)
        names << QDir(QDir(dir).filePath(relativePath)).entryList({pattern}, QDir::Files);
    names.sort();
    names.removeDuplicates();
    return names;
}

void TProgramDirs::Create() const
{
    MakePrivatePath(config);
    MakePrivatePath(state);
}

TProgramDirs ProgramDirs()
{
    return TProgramDirs::Resolve(QCoreApplication::applicationDirPath());
}

}  // namespace velmar
