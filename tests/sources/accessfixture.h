#pragma once

// The Access databases of tests/data/access (written by Access itself), copied into a
// test's own directory before use: the originals stay as they are.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace velmar::test {

inline QString AccessFixtureDir()
{
    return QStringLiteral(VELMAR_TEST_DATA "/access");
}

// The path of a writable copy in dir, or "" when the copy failed.
inline QString CopyAccessFixture(const QTemporaryDir& dir, const QString& name, const QString& as = QString())
{
    const QString target = dir.filePath(as.isEmpty() ? name : as);
    if (!QFile::copy(AccessFixtureDir() + u'/' + name, target)
        || !QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner))
        return QString();
    return target;
}

// A copy as libmdb sees an encrypted or damaged database: a valid first page, noise after
// it; "" when the copy failed.
inline QString ScrambledAccessFixture(const QTemporaryDir& dir, const QString& name)
{
    const QString path = CopyAccessFixture(dir, name);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadWrite))
        return QString();
    QByteArray data = f.readAll();
    for (qsizetype i = 4096; i < data.size(); ++i)
        data[i] = char(data[i] ^ 0x5A);
    if (!f.seek(0) || f.write(data) != data.size())
        return QString();
    return path;
}

// Replaces every occurrence of a name stored as UTF-16 (as Jet 4 and ACE keep column
// names) by another of the same length; returns how many there were.
inline int ReplaceStoredName(const QString& path, const QString& from, const QString& to)
{
    QFile f(path);
    if (from.size() != to.size() || !f.open(QIODevice::ReadWrite))
        return 0;
    QByteArray data = f.readAll();
    const QByteArray a(reinterpret_cast<const char*>(from.utf16()), from.size() * 2);
    const QByteArray b(reinterpret_cast<const char*>(to.utf16()), to.size() * 2);
    const int count = int(data.count(a));
    data.replace(a, b);
    if (!f.seek(0) || f.write(data) != data.size())
        return 0;
    return count;
}

}  // namespace velmar::test
