/*
 * Appends one line per load to the success or the error file named in the ini file's upload_log
 * section, built from a template by FormatLine. Each file is guarded by a named lock derived from
 * its path, so copies of the program writing to the same file take turns. The run's single logger
 * sits in a function-local static that SetUploadsLogger replaces.
 */
#include "loading/uploadslogger.h"

#include "base/applog.h"
#include "base/codepage.h"
#include "base/error.h"
#include "base/inifile.h"
#include "base/namedlock.h"
#include "base/utils.h"

#include <QDateTime>
#include <QFile>

namespace velmar {

namespace {

const QString kSection = QStringLiteral("upload_log");

std::unique_ptr<TUploadsLogger>& RunLogger()
{
    // The static is created on first use and lives to program exit; it stays null until
    // SetUploadsLogger is called.
    static std::unique_ptr<TUploadsLogger> logger;
    return logger;
}

}  // namespace

TUploadsLogger::TUploadsLogger(const IniFile& ini)
{
    // When the log is off, the file names and the template keep their defaults, and the lock names
    // are still derived from them.
    enabled_ = ini.ReadBool(kSection, QStringLiteral("use_upload_log"), false);
    if (enabled_) {
        successFile_ = ini.ReadString(kSection, QStringLiteral("success_file"), successFile_);
        errorFile_ = ini.ReadString(kSection, QStringLiteral("error_file"), errorFile_);
        template_ = ini.ReadString(kSection, QStringLiteral("template"), template_);
    }
    successMutexName_ = MutexNameFromPath(successFile_);
    errorMutexName_ = MutexNameFromPath(errorFile_);
}

QString TUploadsLogger::FormatLine(const TUploadLogEntry& entry, const QString& message,
                                   int durationMs) const
{
    const QString duration = TimeOfDayText(durationMs);
    // Replacements run one after another over the growing line. $MESSAGE$ is replaced before
    // $NAME$, so a message that contains "$NAME$" comes out with the list's name in it.
    QString line = template_;
    line = ReplaceAllText(line, QStringLiteral("$TIME$"),
                          QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    line = ReplaceAllText(line, QStringLiteral("$DURATION$"), duration);
    line = ReplaceAllText(line, QStringLiteral("$LIST_ID$"), entry.listId);
    line = ReplaceAllText(line, QStringLiteral("$LIST_TYPE$"), entry.listType);
    // Without a file name the $FILENAME$ placeholder is left in the line as written.
    if (entry.fileName)
        line = ReplaceAllText(line, QStringLiteral("$FILENAME$"), *entry.fileName);
    line = ReplaceAllText(line, QStringLiteral("$TABLENAME$"), entry.tableName);
    line = ReplaceAllText(line, QStringLiteral("$MESSAGE$"), message);
    line = ReplaceAllText(line, QStringLiteral("$NAME$"), entry.name);
    return line;
}

void TUploadsLogger::LogSuccess(const TUploadLogEntry& entry, const QString& message, int durationMs)
{
    if (enabled_)
        Append(successFile_, successMutexName_, FormatLine(entry, message, durationMs));
}

void TUploadsLogger::LogError(const TUploadLogEntry& entry, const QString& message, int durationMs)
{
    if (enabled_)
        Append(errorFile_, errorMutexName_, FormatLine(entry, message, durationMs));
}

void TUploadsLogger::Append(const QString& file, const QString& mutexName, const QString& line)
{
    TNamedLock lock(mutexName);
    try {
        lock.Lock();
    } catch (const TError& e) {
        // The load's outcome stands; its line is not written unlocked among other copies'.
        WriteAppLog(QStringLiteral("TUploadsLogger::Append"), e.Message() + QStringLiteral("\n") + line);
        return;
    }
    QFile out(file);
    // The line is written in CP1251 and ends in CRLF. If the file cannot be opened, the line is
    // dropped without any report.
    if (out.open(QIODevice::WriteOnly | QIODevice::Append))
        out.write(ToCp1251(line) + "\r\n");
}

TUploadsLogger* UploadsLogger()
{
    return RunLogger().get();
}

void SetUploadsLogger(std::unique_ptr<TUploadsLogger> logger)
{
    RunLogger() = std::move(logger);
}

}  // namespace velmar
