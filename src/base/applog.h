#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace velmar {

// The application log: one Windows-1251 text file next to the program, only ever appended
// to, shared by every copy. Start-up names it; until then entries are dropped.
void SetLogFileName(const QString& path);
QString LogFileName();
QString LogMutexName();

// Appends one entry under the lock named LogMutexName. Never fails its caller: a log that
// cannot be written loses the entry.
void WriteAppLog(const QString& heading, const QString& detail);

// pid in upper-case hex, TAB, "dd.mm.yyyy hh:nn:ss.zzz", CR LF, heading, CR LF, detail,
// CR LF CR LF; in Windows-1251.
QByteArray FormatAppLogEntry(qint64 pid, const QDateTime& time, const QString& heading,
                             const QString& detail);

}  // namespace velmar
