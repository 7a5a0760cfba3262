#include "automation/startup.h"

#include "automation/automatize.h"
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/error.h"
#include "base/inifile.h"
#include "base/operatorprompts.h"
#include "base/programdirs.h"
#include "base/utils.h"
#include "loading/uploadslogger.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace velmar {

void TAppStartup::RemoveAbandonedTempDirs(const QString& tempPath)
{
    static const QRegularExpression guid(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    const QFileInfoList entries =
        QDir(tempPath).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (!guid.match(entry.fileName()).hasMatch() || entry.ownerId() != ::getuid())
            continue;
        try {
            if (TNamedLock::IsHeld(TempDirLockName(entry.fileName())))
                continue;
        } catch (const TError&) {
            return;  // without the locks nobody can tell a live run from a dead one
        }
        WriteAppLog(QStringLiteral("Удаление временной директории завершившегося экземпляра"), entry.filePath());
        DeleteDirectoryTree(entry.filePath() + QLatin1Char('/'));
    }
}

TAppStartup::TAppStartup(const QStringList& arguments)
    : arguments_(arguments), runningMark_(QStringLiteral("Velmar_MUTEX"))
{
}

TAppStartup::~TAppStartup()
{
    if (!finished_)
        Finish(false);
}

TAppStartup::Outcome TAppStartup::Start()
{
    TAppGlobals& app = App();
    const QString raw = Automatize::RawCommandLine(arguments_);
    app.IsDebugMode = raw.contains(QStringLiteral("/NOTEMPORARY"));
    app.automation = std::make_unique<Automatize>(raw);

    // Outside tools see that a copy runs; other copies never wait for it. The lock
    // directory is checked here first: a run that could not lock would share its work
    // with other copies.
    try {
        runningMark_.LockShared();
    } catch (const TError& e) {
        OperatorPrompts().MessageBox(e.Message(), QStringLiteral("Velmar"), mb::IconError | mb::Ok,
                                     app.automation->automaticConfirmation ? 20000 : 0);
        return Outcome::Failed;
    }
    if (!app.IsDebugMode && !raw.isEmpty() && !app.automation->IsValid())
        return Outcome::ShowHelp;

    // Every program of the suite shares one log and one ini file, as copies of one
    // executable would; relative upload log names start from the log's directory.
    const TProgramDirs dirs = ProgramDirs();
    dirs.Create();
    SetLogFileName(dirs.LogFile());
    // Later look-ups read VELMAR_HOME again, from the directory changed to here.
    if (dirs.programDirectory && !qEnvironmentVariableIsEmpty("VELMAR_HOME"))
        qputenv("VELMAR_HOME", QFile::encodeName(dirs.state));
    QDir::setCurrent(dirs.state);

    QString tempPath = QDir::tempPath();
    if (!tempPath.endsWith(QLatin1Char('/')))
        tempPath += QLatin1Char('/');
    if (!app.IsDebugMode) {
        RemoveAbandonedTempDirs(tempPath);
        try {
            TNamedLock::RemoveUnheld();
        } catch (const TError& e) {
            WriteAppLog(QStringLiteral("Velmar"), e.Message());
        }
    }
    const QString guid = NewGuidString();
    app.TmpDir = tempPath + guid + QLatin1Char('/');
    if (!MakeTmpDir(app.TmpDir)) {
        const QString error = QStringLiteral("Не удалось создать временную директорию \"") + app.TmpDir +
                              QStringLiteral("\" для экземпляра приложения.");
        app.TmpDir.clear();
        WriteAppLog(QStringLiteral("Velmar"), error);
        OperatorPrompts().MessageBox(error, QStringLiteral("Velmar"), mb::IconError | mb::Ok,
                                     app.automation->automaticConfirmation ? 20000 : 0);
        return Outcome::Failed;
    }

    const QString iniPath = dirs.IniFile();
    IniFile ini;
    QString error;
    if (!ini.Load(iniPath, &error))
        WriteAppLog(QStringLiteral("Не удалось получить настройки из файла ") + iniPath +
                        QStringLiteral(" :") + error,
                    QString());
    SetUploadsLogger(std::make_unique<TUploadsLogger>(ini));
    app.DeletePriceRawLimit =
        ini.ReadInteger(QStringLiteral("upload"), QStringLiteral("DELETE_PRICE_RAW_LIMIT"), -1);
    return Outcome::Continue;
}

void TAppStartup::Finish(bool logEnd)
{
    if (finished_)
        return;
    finished_ = true;
    TAppGlobals& app = App();
    if (!app.TmpDir.isEmpty() && QFileInfo::exists(app.TmpDir))
        DeleteDirectoryTree(app.TmpDir);
    app.tmpDirMark.reset();
    if (logEnd)
        WriteAppLog(QStringLiteral("Завершение приложения."), QString());
    runningMark_.Unlock();
}

}  // namespace velmar
