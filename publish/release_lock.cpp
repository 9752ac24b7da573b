/*
 * Wraps a ProcessLock on a lock file inside the files directory and turns its outcome into a
 * reason string. acquire tries once. If another process holds the lock, it prints a note and polls
 * until the lock is taken, the user interrupts, or the wait limit passes. An empty result means
 * this object now holds the lock.
 */
#include "publish/release_lock.h"

#include "publish/command_line.h"
#include "publish/staged_writes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace {

// The whole wait lasts at most this long; the refusal reports it in whole seconds, 60000 / 1000 =
// 60.
constexpr int waitLimitMs = 60000;
// Each poll sleeps this long, so an interrupt is noticed within about one step.
constexpr int waitStepMs = 200;

} // namespace

ReleaseLock::ReleaseLock(const QString &filesDir)
    : dir(filesDir),
      lock(QDir(filesDir).filePath(fileName()))
{ }

QString ReleaseLock::acquire()
{
    ProcessLock::Attempt attempt = lock.tryLock();
    if (attempt == ProcessLock::Attempt::Held) {
        printError(QStringLiteral("Waiting for another release into %1 to finish...")
                       .arg(QDir::toNativeSeparators(dir)));
        // In steps, so Ctrl-C ends the wait.
        const QDeadlineTimer deadline(waitLimitMs);
        while (attempt == ProcessLock::Attempt::Held && !StagedWrites::interrupted()
               && !deadline.hasExpired()) {
            QThread::msleep(waitStepMs);
            attempt = lock.tryLock();
        }
    }
    // Taken is checked first, so a lock won on the last poll counts even if an interrupt came at
    // the same moment.
    if (attempt == ProcessLock::Attempt::Taken)
        return QString();
    if (StagedWrites::interrupted())
        return QStringLiteral("interrupted");
    if (attempt == ProcessLock::Attempt::Held)
        return QStringLiteral("another release into %1 is still running after %2 s (it holds %3); try again "
                              "once it has finished")
            .arg(QDir::toNativeSeparators(dir))
            .arg(waitLimitMs / 1000)
            .arg(fileName());
    // Reached for an attempt that is neither Taken nor Held, so the lock file itself could not be
    // made; errorString gives the reason.
    return QStringLiteral("the lock file %1 could not be made in %2: %3")
        .arg(fileName(), QDir::toNativeSeparators(dir), lock.errorString());
}
