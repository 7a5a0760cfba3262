/*
 * Small helpers shared across the program: copying a file into an owner-only target while an
 * optional identity builder watches, removing a directory tree depth-first, literal text
 * replacement, a table-driven CRC-32 over Windows-1251 bytes, lock names derived from paths,
 * GUIDs, duration text and a lock probe. Each function stands alone. The only state kept between
 * calls is the CRC table, built once.
 */
#include "base/utils.h"

#include "base/codepage.h"
#include "base/fileidentity.h"
#include "base/namedlock.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTime>
#include <QUuid>

#include <array>

namespace velmar {

bool CopyFileContents(const QString& from, const QString& to, TFileIdentityBuilder* identity)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // The source is handed to the identity as soon as it opens, before the target is touched; its
    // bytes follow chunk by chunk in the loop.
    if (identity)
        identity->AddFile(from);
    // Working copies of supplier files sit in a shared temporary directory: only their
    // owner reads them, whether made now or truncated.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QFile target(to);
    // The permissions passed to open apply only when the file is created, so setPermissions also
    // narrows a target that already existed.
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly) || !target.setPermissions(ownerOnly))
        return false;
    // One 1 MiB buffer is reused for every chunk; it is left uninitialised because only the bytes
    // that read fills are written out.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // A short write, such as on a full disk, fails the copy just as a read error does.
        if (target.write(buffer.constData(), n) != n)
            return false;
        if (identity)
            identity->AddBytes(buffer.constData(), n);
    }
}

void DeleteDirectoryTree(const QString& directory)
{
    QDir dir(directory);
    if (!dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A symbolic link to a directory is removed as a link and never followed, so nothing
        // outside the tree is entered.
        if (entry.isDir() && !entry.isSymLink()) {
            // Owner read, write and execute let the recursive call list and empty the
            // subdirectory.
            QFile::setPermissions(entry.absoluteFilePath(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            DeleteDirectoryTree(entry.absoluteFilePath());
        } else {
            QFile::setPermissions(entry.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(entry.absoluteFilePath());
        }
    }
    // The parent must be writable for its entries to go; a read-only directory is opened up.
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Fails quietly when some entry could not be removed, leaving the directory in place.
    dir.rmdir(dir.absolutePath());
}

QString ReplaceAllText(const QString& text, const QString& pattern, const QString& replacement)
{
    // An empty pattern would make QString::replace insert the replacement between every two
    // characters; the text is returned unchanged instead.
    if (pattern.isEmpty())
        return text;
    QString result = text;
    result.replace(pattern, replacement, Qt::CaseSensitive);
    return result;
}

QString Crc32Hex(const QString& text)
{
    // Built once on first use. Entry i is i shifted right eight times, xoring the reflected
    // polynomial each time a 1 bit drops out.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The register starts at all ones and is inverted at the end; for "" the two cancel out,
    // giving 0 and so "0".
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : ToCp1251(text))
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    // Base-16 output is lower case and unpadded, so a CRC with leading zero nibbles has fewer than
    // eight digits.
    return QString::number(crc ^ 0xFFFFFFFFu, 16);
}

QString MutexNameFromPath(const QString& path)
{
    QString name = path;
    // Example: "C:\Data\price list.xls" becomes "CDatapricelistxls".
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char('.'), QLatin1Char(':'), QLatin1Char(' '),
                          QLatin1Char('/')})
        name.remove(c);
    return name;
}

QString NewGuidString()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString TimeOfDayText(qint64 milliseconds)
{
    // Qt's long form adds the time zone, which a duration has not.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Removing 't' drops the zone from the long format; trimmed then strips the blank left beside
    // it.
    format.remove(QLatin1Char('t'));
    // The modulo wraps durations of a day or more: 25 hours is 90000000 ms, which leaves 3600000
    // and shows as 01:00:00.
    return QTime::fromMSecsSinceStartOfDay(int(milliseconds % (24 * 3600 * 1000)))
        .toString(format.trimmed());
}

bool MutexExists(const QString& name)
{
    return TNamedLock::IsHeld(name);
}

}  // namespace velmar
