#include "app/run_directory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

RunDirectory::RunDirectory(const QString &parent)
    // QTemporaryDir makes the directory atomically (never an existing one) with
    // access for the owner only.
    : dir(parent + QLatin1Char('/') + namePrefix + QStringLiteral("XXXXXX"))
{ }

std::unique_ptr<RunDirectory> RunDirectory::create(const QString &parent, QString *failure)
{
    std::unique_ptr<RunDirectory> run(new RunDirectory(parent));
    if (!run->dir.isValid()) {
        *failure = run->dir.errorString();
        return nullptr;
    }
    // A run without its lock could be swept away under it by another run's start.
    const QString lockPath = run->dir.path() + QLatin1Char('/') + lockFileName;
    run->lock = std::make_unique<QLockFile>(lockPath);
    if (!run->lock->tryLock(0)) {
        *failure = QCoreApplication::translate("RunDirectory", "its lock file %1 could not be written")
                       .arg(QDir::toNativeSeparators(lockPath));
        return nullptr;
    }
    return run;
}

RunDirectory::~RunDirectory()
{
    // Released and removed whatever the run keeps: a kept directory is no live run.
    lock.reset();
    if (kept.isEmpty())
        return; // QTemporaryDir removes the whole tree.
    dir.setAutoRemove(false);
    QDir top(dir.path());
    const QFileInfoList entries = top.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                    | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (kept.contains(entry.absoluteFilePath()))
            continue;
        // A link is removed itself, never followed.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            top.remove(entry.fileName());
    }
}

QString RunDirectory::path() const
{
    return dir.path();
}

void RunDirectory::keep(const QString &entry)
{
    kept.append(QFileInfo(entry).absoluteFilePath());
}
