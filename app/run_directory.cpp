#include "app/run_directory.h"

#include <QDir>
#include <QFileInfo>

RunDirectory::RunDirectory(const QString &parent)
    // QTemporaryDir makes the directory atomically (never an existing one) with
    // access for the owner only.
    : dir(parent + QStringLiteral("/updater-XXXXXX"))
{ }

std::unique_ptr<RunDirectory> RunDirectory::create(const QString &parent, QString *failure)
{
    std::unique_ptr<RunDirectory> run(new RunDirectory(parent));
    if (!run->dir.isValid()) {
        *failure = run->dir.errorString();
        return nullptr;
    }
    return run;
}

RunDirectory::~RunDirectory()
{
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
