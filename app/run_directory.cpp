#include "app/run_directory.h"

#include "app/tree_removal.h"
#include "lock/process_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

RunDirectory::RunDirectory(const QString &parent)
    // QTemporaryDir makes the directory atomically (never an existing one) with
    // access for the owner only.
    : dir(parent + QLatin1Char('/') + namePrefix + QStringLiteral("XXXXXX"))
{
    // Removed by the destructor, in its own order.
    dir.setAutoRemove(false);
}

std::unique_ptr<RunDirectory> RunDirectory::create(const QString &parent, QString *failure)
{
    std::unique_ptr<RunDirectory> run(new RunDirectory(parent));
    if (!run->dir.isValid()) {
        *failure = run->dir.errorString();
        return nullptr;
    }
    // A run without its lock could be swept away under it by another run's start.
    const QString lockPath = run->dir.path() + QLatin1Char('/') + lockFileName;
    run->lock = std::make_unique<ProcessLock>(lockPath);
    if (run->lock->tryLock() != ProcessLock::Attempt::Taken) {
        *failure = QCoreApplication::translate("RunDirectory", "its lock file %1 could not be written")
                       .arg(QDir::toNativeSeparators(lockPath));
        run->lock.reset();
        run->dir.remove();
        return nullptr;
    }
    return run;
}

RunDirectory::~RunDirectory()
{
    if (!lock)
        return; // given up by create()
    QStringList spared{lockFileName};
    for (const QString &entry : qAsConst(kept))
        spared.append(QFileInfo(entry).fileName());
    removeContents(dir.path(), spared, nullptr);
    lock->unlock();
    if (kept.isEmpty())
        QDir().rmdir(dir.path());
}

QString RunDirectory::path() const
{
    return dir.path();
}

void RunDirectory::keep(const QString &entry)
{
    kept.append(QFileInfo(entry).absoluteFilePath());
}
