#pragma once

#include <QString>

namespace velmar {

// A cross-process lock known by name, shared by every process of the user that names it
// the same (the log, upload logs, schema.ini files, upload sessions, the upload queue).
// It is a lock file in one per-user directory held with flock(): the kernel drops the
// lock when its holder dies, so a crashed copy never leaves a lock behind. Two objects
// of one process exclude each other too. Not recursive.
class TNamedLock {
public:
    explicit TNamedLock(QString name);
    ~TNamedLock();
    TNamedLock(const TNamedLock&) = delete;
    TNamedLock& operator=(const TNamedLock&) = delete;

    // Waits without limit (timeoutMs < 0) or up to timeoutMs; false when not acquired.
    bool Lock(int timeoutMs = -1);
    bool TryLock() { return Lock(0); }
    // Held by any number of processes at once, yet it still counts as held: marks a
    // running copy without making others wait.
    bool LockShared();
    void Unlock();
    bool IsLocked() const { return fd_ >= 0; }
    const QString& Name() const { return name_; }

    // True while some live process (this one included) holds the lock of that name.
    static bool IsHeld(const QString& name);

    // The directory of the lock files: $VELMAR_LOCK_DIR, else $XDG_RUNTIME_DIR/velmar-locks,
    // else /tmp/velmar-locks-<uid>; created private to the user.
    static QString Directory();

private:
    bool Acquire(int operation);

    QString name_;
    QString path_;
    int fd_ = -1;
    bool shared_ = false;
};

// Holds a named lock for one scope.
class TNamedLockGuard {
public:
    explicit TNamedLockGuard(const QString& name) : lock_(name) { lock_.Lock(); }
    bool IsLocked() const { return lock_.IsLocked(); }

private:
    TNamedLock lock_;
};

}  // namespace velmar
