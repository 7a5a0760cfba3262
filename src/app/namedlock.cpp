#include "app/namedlock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmar {

namespace {

// Lock names come from paths, GUIDs and fixed words; anything that could leave the lock
// directory is encoded.
QString FileNameFor(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('%') || c.unicode() < 0x20)
            out += QLatin1Char('%') + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        out.prepend(QLatin1Char('%'));
    return out + QStringLiteral(".lock");
}

bool PrivateDirectory(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // A directory of someone else's (or a link planted in /tmp) is never used.
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

QString TNamedLock::Directory()
{
    QString dir = qEnvironmentVariable("VELMAR_LOCK_DIR");
    if (dir.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        dir = runtime.isEmpty() ? QStringLiteral("/tmp/velmar-locks-%1").arg(::getuid())
                                : runtime + QStringLiteral("/velmar-locks");
    }
    PrivateDirectory(QFile::encodeName(dir));
    return dir;
}

TNamedLock::TNamedLock(QString name)
    : name_(std::move(name)), path_(Directory() + QLatin1Char('/') + FileNameFor(name_))
{
}

TNamedLock::~TNamedLock()
{
    Unlock();
}

bool TNamedLock::Acquire(int operation)
{
    const QByteArray path = QFile::encodeName(path_);
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        int rc;
        do {
            rc = ::flock(fd, operation);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(fd);
            return false;
        }
        // The holder before us may have removed the file as it let go; then our lock is on
        // a file nobody else will open, and we start over on the current one.
        struct stat held {}, current {};
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &current) == 0 &&
            held.st_ino == current.st_ino && held.st_dev == current.st_dev) {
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
    // the old file notices and retries on a new one. Shared holders keep the file: the
    // others still hold it.
    if (!shared_)
        ::unlink(QFile::encodeName(path_).constData());
    shared_ = false;
    ::close(fd_);
    fd_ = -1;
}

bool TNamedLock::IsHeld(const QString& name)
{
    const QByteArray path =
        QFile::encodeName(Directory() + QLatin1Char('/') + FileNameFor(name));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace velmar
