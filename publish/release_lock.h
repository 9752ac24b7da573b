#ifndef RELEASE_LOCK_H
#define RELEASE_LOCK_H

#include "lock/process_lock.h"

#include <QString>

// Held by a release on its files directory from reading the directory to the
// last rename: two releases that both read the old state would each write an
// index page without the other's files. The system drops it when the tool
// ends, however it ends (lock/process_lock.h). The lock file is hidden, left
// out of the index page and removed when the lock is dropped.
class ReleaseLock
{
public:
    explicit ReleaseLock(const QString &filesDir);
    // Waits a bounded time for a release that holds it; an empty string on
    // success, else why not.
    QString acquire();

    static QString fileName() { return QStringLiteral(".updater-publish.lock"); }

private:
    QString dir;
    ProcessLock lock;
};

#endif
