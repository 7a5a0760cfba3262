/*
 * Holds the run-wide globals in one static instance and makes the instance temporary directory.
 * The directory's named lock is taken before the directory is created, so a copy starting
 * meanwhile and sweeping abandoned directories sees it held.
 */
#include "base/appglobals.h"

#include "base/applog.h"
#include "base/error.h"

#include <QDir>
#include <QFileInfo>

namespace velmar {

TAppGlobals& App()
{
    static TAppGlobals globals;
    return globals;
}

QString TempDirLockName(const QString& directoryName)
{
    return QStringLiteral("VelmarTmp") + directoryName;
}

bool MakeTmpDir(const QString& path)
{
    TAppGlobals& app = App();
    // The old mark lets go of its file first: it would remove the new one's.
    app.tmpDirMark.reset();
    app.tmpDirMark = std::make_unique<TNamedLock>(TempDirLockName(QDir(path).dirName()));
    try {
        app.tmpDirMark->Lock();
    } catch (const TError& e) {
        WriteAppLog(QStringLiteral("Velmar"), e.Message());
    }
    // cleanPath drops the trailing "/", so path() is the parent: "/tmp/{G}/" gives "/tmp". mkdir
    // fails when the directory already exists.
    return QDir().mkpath(QFileInfo(QDir::cleanPath(path)).path()) &&
           QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool EnsureTmpDir()
{
    const QString& path = App().TmpDir;
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).isDir())
        return true;
    WriteAppLog(QStringLiteral("Временная директория экземпляра пропала и создаётся заново"), path);
    return MakeTmpDir(path);
}

}  // namespace velmar
