#pragma once

#include <QString>

namespace velmar {

// A cross-process lock known by name, shared by every process of the user that names it
// the same (the log, upload logs, schema.ini files, upload sessions, the upload queue).
// It is a lock file in one per-user directory held with flock(): the kernel drops the
// lock when its holder dies, so a crashed copy never leaves a lock behind. Two objects
// of one process exclude each other too. Not recursive.
// A lock that cannot be taken at all (an unsafe lock directory, a file that cannot be
// opened) raises TError: nobody goes on as if they held it.
class TNamedLock {
public:
    explicit TNamedLock(QString name);
    ~TNamedLock();
    TNamedLock(const TNamedLock&) = delete;
    TNamedLock& operator=(const TNamedLock&) = delete;

    // Waits without limit (timeoutMs < 0; then true or TError) or up to timeoutMs; false
    // only when another holder kept it past the timeout.
    bool Lock(int timeoutMs = -1);
    bool TryLock() { return Lock(0); }
    // Held by any number of processes at once, yet it still counts as held: marks a
    // running copy without making others wait. True or TError.
    bool LockShared();
    void Unlock();
    bool IsLocked() const { return fd_ >= 0; }
    const QString& Name() const { return name_; }

    // True while some live process (this one included) holds the lock of that name.
    static bool IsHeld(const QString& name);

    // Removes the lock files that no live process holds: those of killed processes, which
    // could not remove their own. Whoever opens one meanwhile starts over on a new file.
    static void RemoveUnheld();

    // The directory of the lock files: $VELMAR_LOCK_DIR, else /tmp/velmar-locks-<uid>, the
    // same for every copy of the user whatever its environment (cron, terminal, desktop).
    // Created 0700; TError when it is a symbolic link, not a directory, someone else's or
    // open to others.
    static QString Directory();
    // The file name of a lock: the name made safe for a file name, and a long one cut to
    // a readable prefix plus a hash of the whole name so that it fits NAME_MAX.
    static QString FileName(const QString& name);

private:
    bool Acquire(int operation);

    QString name_;
    QString path_;
    int fd_ = -1;
    bool shared_ = false;
};

// Holds a named lock for one scope; TError when it cannot be taken.
class TNamedLockGuard {
public:
    explicit TNamedLockGuard(const QString& name) : lock_(name) { lock_.Lock(); }
    bool IsLocked() const { return lock_.IsLocked(); }

private:
    TNamedLock lock_;
};

}  // namespace velmar
