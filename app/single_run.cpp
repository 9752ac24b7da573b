/*
 * Tries the per-product lock file in the user's cache directory and records which of three
 * outcomes happened: this run holds it, another run holds it, or the lock could not be used.
 */
#include "app/single_run.h"

#include "cache/user_cache.h"
#include "lock/process_lock.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

SingleRun claimSingleRun(const QString &productExe)
{
    SingleRun run;
    const QString directory = UserCache::directory();
    if (directory.isEmpty()) {
        qDebug() << "No private directory to hold the lock of one run per product in";
        return run;
    }
    // The name comes from the product's complete base name, so "/opt/tool.v2.exe" gives
    // "run-tool.v2.lock".
    run.lockPath = directory + QStringLiteral("/run-") + QFileInfo(productExe).completeBaseName()
        + QStringLiteral(".lock");
    auto lock = std::make_unique<ProcessLock>(run.lockPath);
    switch (lock->tryLock()) {
    case ProcessLock::Attempt::Taken:
        run.lock = std::move(lock);
        break;
    case ProcessLock::Attempt::Held:
        run.anotherRuns = true;
        break;
    // The lock is dropped at return here, so the caller goes on alone with anotherRuns false.
    case ProcessLock::Attempt::Failed:
        qDebug().noquote() << "Going on without the lock of one run per product"
                           << QDir::toNativeSeparators(run.lockPath) << ":" << lock->errorString();
        break;
    }
    return run;
}
