#include "base/namedlock.h"

#include "base/error.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmar {

namespace {

// Room left in a file name for the readable part of a long lock name; the rest of the
// name is represented by its hash.
constexpr int LongNamePrefixBytes = 100;

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The lock directory as it is; an empty text when it may be used, else why not.
QString UnsafeDirectoryReason(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return SystemError(errno);
    // A link planted in /tmp or a directory of someone else's would let them take or
    // break our locks.
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("это символическая ссылка");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("это не каталог");
    if (st.st_uid != ::getuid())
        return QStringLiteral("владелец - другой пользователь (uid %1)").arg(st.st_uid);
    if ((st.st_mode & 07777) != 0700)
        return QStringLiteral("права доступа %1 вместо 0700")
            .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
    return QString();
}

// Whether the open file is still the one the path names: a holder that let go may have
// removed it, and whoever opens the name now gets another file.
bool IsFileAt(int fd, const QByteArray& path)
{
    struct stat held {}, current {};
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &current) == 0 && held.st_ino == current.st_ino &&
           held.st_dev == current.st_dev;
}

}  // namespace

QString TNamedLock::FileName(const QString& name)
{
    // Lock names come from paths, GUIDs and fixed words; anything that could leave the
    // lock directory is encoded.
    QString out;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('%') || c.unicode() < 0x20)
            out += QLatin1Char('%') + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        out.prepend(QLatin1Char('%'));
    out += QStringLiteral(".lock");
    if (QFile::encodeName(out).size() <= NAME_MAX)
        return out;
    // Deep supplier paths: the same long name always gives the same file.
    QString prefix;
    int bytes = 0;
    for (const QChar c : out) {
        bytes += QString(c).toUtf8().size();
        if (bytes > LongNamePrefixBytes)
            break;
        prefix += c;
    }
    // A surrogate pair cut in two would not encode.
    if (!prefix.isEmpty() && prefix.back().isHighSurrogate())
        prefix.chop(1);
    return prefix + QLatin1Char('~') +
           QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".lock");
}

QString TNamedLock::Directory()
{
    QString dir = qEnvironmentVariable("VELMAR_LOCK_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral("/tmp/velmar-locks-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw TError(QStringLiteral("Не удаётся создать каталог блокировок \"%1\": %2").arg(dir, SystemError(errno)));
    const QString reason = UnsafeDirectoryReason(path);
    if (!reason.isEmpty())
        throw TError(QStringLiteral("Каталог блокировок \"%1\" небезопасен: %2").arg(dir, reason));
    return dir;
}

TNamedLock::TNamedLock(QString name) : name_(std::move(name))
{
}

TNamedLock::~TNamedLock()
{
    Unlock();
}

bool TNamedLock::Acquire(int operation)
{
    // Found anew at each attempt: a directory removed or replaced meanwhile is checked again.
    path_ = Directory() + QLatin1Char('/') + FileName(name_);
    const QByteArray path = QFile::encodeName(path_);
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            throw TError(QStringLiteral("Не удаётся открыть файл блокировки \"%1\": %2").arg(path_, SystemError(errno)));
        int rc;
        do {
            rc = ::flock(fd, operation);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return false;
            throw TError(QStringLiteral("Не удаётся взять блокировку \"%1\": %2").arg(path_, SystemError(error)));
        }
        // The holder before us may have removed the file as it let go; then our lock is on
        // a file nobody else will open, and we start over on the current one.
        if (IsFileAt(fd, path)) {
            fd_ = fd;
            return true;
        }
        ::close(fd);
    }
}

bool TNamedLock::Lock(int timeoutMs)
{
    if (fd_ >= 0)
        return true;
    if (timeoutMs < 0)
        return Acquire(LOCK_EX);
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (Acquire(LOCK_EX | LOCK_NB))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(qMin<qint64>(20, qMax<qint64>(1, deadline.remainingTime())));
    }
}

bool TNamedLock::LockShared()
{
    if (fd_ < 0)
        shared_ = Acquire(LOCK_SH);
    return fd_ >= 0;
}

void TNamedLock::Unlock()
{
    if (fd_ < 0)
        return;
    // Removed while still held, so that lock files do not pile up; a waiter that opened
    // the old file notices and retries on a new one. A shared holder removes it only when
    // it can hold it alone: no other holder is left.
    if (!shared_ || ::flock(fd_, LOCK_EX | LOCK_NB) == 0)
        ::unlink(QFile::encodeName(path_).constData());
    shared_ = false;
    ::close(fd_);
    fd_ = -1;
}

void TNamedLock::RemoveUnheld()
{
    const QString directory = Directory();
    const QStringList names = QDir(directory).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(directory + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Unlinked only while we hold it, and only if it is still the file of that name:
        // a holder that takes it after us notices the change, as after any Unlock.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && IsFileAt(fd, path))
            ::unlink(path.constData());
        ::close(fd);
    }
}

bool TNamedLock::IsHeld(const QString& name)
{
    const QString file = Directory() + QLatin1Char('/') + FileName(name);
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw TError(QStringLiteral("Не удаётся открыть файл блокировки \"%1\": %2").arg(file, SystemError(errno)));
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace velmar
