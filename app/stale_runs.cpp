#include "app/stale_runs.h"

#include "app/run_directory.h"
#include "app/sweep_rules.h"
#include "app/tree_removal.h"
#include "app/user_ownership.h"
#include "rules/update_names.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr qint64 secondsInADay = 24 * 60 * 60;
constexpr QDir::Filters everyEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

struct StaleRun
{
    QString path;
    // Held while the directory is swept, so that no other run's start sweeps it
    // too; none for a kept installer, whose age would start again with a lock.
    std::unique_ptr<QLockFile> lock;
    bool privateDirectory = false;
};

struct Partial
{
    QString directory;
    QString installer;
    QDateTime recordModified;
};

bool isLink(const QFileInfo &entry)
{
    return entry.isSymLink() || entry.isJunction();
}

// The facts of one entry of the download directory; for a run directory that
// may be removed, its lock is tried (and then held) through lock.
StaleRunFacts factsOf(const QFileInfo &entry, std::unique_ptr<QLockFile> &lock)
{
    StaleRunFacts facts;
    facts.namedLikeRun = isRunDirectoryName(entry.fileName());
    facts.realDirectory = entry.isDir() && !isLink(entry);
    facts.ownedByUser = facts.realDirectory && ownedByCurrentUser(entry);
    if (!facts.namedLikeRun || !facts.ownedByUser)
        return facts;

    const QFileInfoList contents = QDir(entry.filePath()).entryInfoList(everyEntry);
    facts.onlyDirectories = std::all_of(contents.begin(), contents.end(), [](const QFileInfo &inside) {
        return inside.isDir() && !isLink(inside);
    });
    const QFileInfo lockFile(entry.filePath() + QLatin1Char('/') + RunDirectory::lockFileName);
    facts.lockFilePresent = lockFile.exists() || isLink(lockFile);
    facts.olderThanADay = entry.lastModified().secsTo(QDateTime::currentDateTime()) > secondsInADay;
    if (facts.lockFilePresent || !facts.onlyDirectories) {
        lock = std::make_unique<QLockFile>(lockFile.filePath());
        // A live run holds its lock for as long as it takes: only a lock whose
        // process is gone is stale, never one that is merely old.
        lock->setStaleLockTime(0);
        facts.lockHeld = !lock->tryLock(0);
    }
    return facts;
}

QStringList plainFileNames(const QString &directory)
{
    QStringList names;
    const QFileInfoList contents = QDir(directory).entryInfoList(everyEntry);
    for (const QFileInfo &entry : contents) {
        if (entry.isFile() && !isLink(entry))
            names.append(entry.fileName());
    }
    return names;
}

// The record first: a record alone in the run is only left over, an installer
// alone would meet the overwrite question when the installer is fetched.
bool movePartial(const Partial &partial, const QString &runDirectory)
{
    const QString record = partial.installer + UpdateNames::partialRecordSuffix;
    QDir from(partial.directory);
    QDir to(runDirectory);
    if (!from.rename(record, to.filePath(record)))
        return false;
    if (from.rename(partial.installer, to.filePath(partial.installer)))
        return true;
    to.remove(record);
    return false;
}

} // namespace

void sweepStaleRuns(const QString &downloadDirectory, const QString &runDirectory)
{
    const QString ownName = QFileInfo(runDirectory).fileName();
    std::vector<StaleRun> stale;
    const QFileInfoList entries
        = QDir(downloadDirectory).entryInfoList({RunDirectory::namePrefix + QLatin1Char('*')}, everyEntry);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() == ownName)
            continue;
        std::unique_ptr<QLockFile> lock;
        const SweepAction action = sweepDecision(factsOf(entry, lock));
        if (action == SweepAction::Remove)
            stale.push_back({entry.filePath(), std::move(lock), privateToCurrentUser(entry)});
        else if (action == SweepAction::Later)
            qDebug() << "Kept for now, what an earlier run left:" << entry.filePath();
    }

    std::vector<Partial> partials;
    for (const StaleRun &run : stale) {
        // A directory others may write to could hold anything: nothing of it is continued.
        if (!run.privateDirectory)
            continue;
        for (const QString &installer : partialInstallers(plainFileNames(run.path))) {
            const QFileInfo record(run.path + QLatin1Char('/') + installer
                                   + UpdateNames::partialRecordSuffix);
            partials.push_back({run.path, installer, record.lastModified()});
        }
    }
    const auto newest = std::max_element(
        partials.begin(), partials.end(),
        [](const Partial &a, const Partial &b) { return a.recordModified < b.recordModified; });
    if (newest != partials.end()) {
        if (movePartial(*newest, runDirectory))
            qInfo() << "Moved the cut installer transfer" << newest->installer << "from" << newest->directory
                    << "into this run";
        else
            qWarning() << "Could not move the cut installer transfer" << newest->installer << "from"
                       << newest->directory;
    }

    for (StaleRun &run : stale) {
        QDir directory(run.path);
        bool removed = true;
        for (const QFileInfo &entry : directory.entryInfoList(everyEntry)) {
            if (run.lock && entry.fileName() == RunDirectory::lockFileName)
                continue;
            if (!removeTree(entry.filePath()))
                removed = false;
        }
        run.lock.reset();
        if (removed && QDir().rmdir(run.path))
            qInfo() << "Removed what an earlier run left:" << run.path;
        else
            qInfo() << "Left for a later run, what an earlier run left and could not all be removed:"
                    << run.path;
    }
}
