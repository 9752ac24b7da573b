#include "lock/process_lock.h"

ProcessLock::ProcessLock(const QString &path)
    : filePath(path)
{ }

ProcessLock::~ProcessLock()
{
    unlock();
}

ProcessLock::Attempt ProcessLock::tryLock()
{
    if (isLocked())
        return Attempt::Taken;
    error.clear();
    // A holder that lets go just then removes the name under us; a few tries
    // are plenty for that, and more would only mean the name keeps changing.
    for (int tries = 0; tries < 3; ++tries) {
        bool retry = false;
        const Attempt attempt = tryOnce(&retry);
        if (!retry)
            return attempt;
    }
    return Attempt::Held;
}
