#pragma once

#include <QString>

namespace velmar {

class TFileIdentityBuilder;

// Copies the whole content of one file to another, creating or truncating the target,
// which only its owner may read or write (0600). identity, when given, takes the source's
// size, time and bytes.
bool CopyFileContents(const QString& from, const QString& to, TFileIdentityBuilder* identity = nullptr);

// Removes a directory with everything in it, read-only entries included. Errors are not
// reported: whatever can go, goes.
void DeleteDirectoryTree(const QString& directory);

// Every non-overlapping occurrence of pattern, left to right, case-sensitive.
QString ReplaceAllText(const QString& text, const QString& pattern, const QString& replacement);

// CRC-32 (reflected 0xEDB88320) of the text's Windows-1251 bytes, lower-case hex without
// leading zeros: "" -> "0", "abc" -> "352441c2".
QString Crc32Hex(const QString& text);

// The name of the lock that guards a file: the path without "\", ".", ":", " " and "/".
QString MutexNameFromPath(const QString& path);

// A new GUID in braced upper-case form: {8-4-4-4-12}.
QString NewGuidString();

// A duration written as a time of day in the system's long time format ("01:02:03").
QString TimeOfDayText(qint64 milliseconds);

// True while some live process holds the named lock; TError when that cannot be told.
bool MutexExists(const QString& name);

}  // namespace velmar
