#include "publish/release_lock.h"

#include "publish/command_line.h"
#include "publish/staged_writes.h"

#include <QDeadlineTimer>
#include <QDir>

namespace {

constexpr int waitLimitMs = 60000;
constexpr int waitStepMs = 200;

} // namespace

ReleaseLock::ReleaseLock(const QString &filesDir)
    : dir(filesDir),
      lock(QDir(filesDir).filePath(fileName()))
{
    // A release may take long (a large archive, a password typed slowly): the
    // lock is stale only when the process that holds it is gone.
    lock.setStaleLockTime(0);
}

QString ReleaseLock::acquire()
{
    if (lock.tryLock(0))
        return QString();
    if (lock.error() == QLockFile::LockFailedError) {
        printError(QStringLiteral("Waiting for another release into %1 to finish...")
                       .arg(QDir::toNativeSeparators(dir)));
        // In steps, so Ctrl-C ends the wait.
        const QDeadlineTimer deadline(waitLimitMs);
        while (!StagedWrites::interrupted() && !deadline.hasExpired()) {
            if (lock.tryLock(waitStepMs))
                return QString();
            if (lock.error() != QLockFile::LockFailedError)
                break;
        }
    }
    if (StagedWrites::interrupted())
        return QStringLiteral("interrupted");
    if (lock.error() == QLockFile::LockFailedError)
        return QStringLiteral("another release into %1 is still running after %2 s (it holds %3); try again "
                              "once it has finished")
            .arg(QDir::toNativeSeparators(dir))
            .arg(waitLimitMs / 1000)
            .arg(fileName());
    return QStringLiteral("the lock file %1 could not be made in %2")
        .arg(fileName(), QDir::toNativeSeparators(dir));
}
