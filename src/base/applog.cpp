/*
 * Keeps the log file name and its lock name behind a mutex, and appends formatted entries to the
 * file under a named lock shared between copies. SetLogFileName sets both names together.
 * WriteAppLog copies the names, drops the entry while no name is set, and otherwise appends it
 * with the lock held.
 */
#include "base/applog.h"

#include "base/codepage.h"
#include "base/error.h"
#include "base/namedlock.h"
#include "base/utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>

#include <cstdio>

namespace velmar {

namespace {

QMutex nameMutex;
QString logFile;
QString logMutex;

}  // namespace

void SetLogFileName(const QString& path)
{
    QMutexLocker locker(&nameMutex);
    logFile = path;
    logMutex = MutexNameFromPath(path);
}

QString LogFileName()
{
    QMutexLocker locker(&nameMutex);
    return logFile;
}

QString LogMutexName()
{
    QMutexLocker locker(&nameMutex);
    return logMutex;
}

QByteArray FormatAppLogEntry(qint64 pid, const QDateTime& time, const QString& heading,
                             const QString& detail)
{
    // Pid 4660 becomes "1234"; entries of copies writing at once are told apart by it.
    QByteArray entry = QByteArray::number(pid, 16).toUpper();
    entry += '\t';
    entry += time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz")).toLatin1();
    entry += "\r\n";
    entry += ToCp1251(heading);
    entry += "\r\n";
    entry += ToCp1251(detail);
    entry += "\r\n\r\n";
    return entry;
}

void WriteAppLog(const QString& heading, const QString& detail)
{
    QString file, mutexName;
    {
        // The names are copied and the mutex released before any file work, so a slow lock or
        // write never blocks SetLogFileName.
        QMutexLocker locker(&nameMutex);
        file = logFile;
        mutexName = logMutex;
    }
    if (file.isEmpty())
        return;
    const QByteArray entry = FormatAppLogEntry(QCoreApplication::applicationPid(),
                                               QDateTime::currentDateTime(), heading, detail);
    TNamedLock lock(mutexName);
    try {
        lock.Lock();
    } catch (const TError& e) {
        // Never written unlocked, where copies would mix their entries; the entry goes to
        // stderr with the reason instead of being lost.
        std::fprintf(stderr, "%s\n%s", e.what(), entry.constData());
        return;
    }
    QFile log(file);
    // A file that cannot be opened loses the entry without any report.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(entry);
}

}  // namespace velmar
