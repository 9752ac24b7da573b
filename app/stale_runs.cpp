#include "app/stale_runs.h"

#include "app/run_directory.h"
#include "app/tree_removal.h"
#include "app/user_ownership.h"
#include "lock/process_lock.h"
#include "rules/update_names.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr qint64 secondsInADay = 24 * 60 * 60;
constexpr QDir::Filters everyEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
// How many of the directories it left the one log line names.
constexpr int leftNamed = 5;

struct StaleRun
{
    QString path;
    // Held while the directory is swept, so that no other run's start sweeps it too.
    std::unique_ptr<ProcessLock> lock;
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

QString lockPathIn(const QString &directory)
{
    return directory + QLatin1Char('/') + RunDirectory::lockFileName;
}

// Whether a lock of a run directory could be taken: a lock nobody holds is
// stale whatever its file holds; one that cannot be tried counts as held.
bool takeLock(const QString &directory, std::unique_ptr<ProcessLock> &lock)
{
    lock = std::make_unique<ProcessLock>(lockPathIn(directory));
    if (lock->tryLock() == ProcessLock::Attempt::Taken)
        return true;
    lock.reset();
    return false;
}

// The facts of one entry of the download directory; for a run directory that
// may be removed, its lock is tried (and then held) through lock.
StaleRunFacts factsOf(const QFileInfo &entry, std::unique_ptr<ProcessLock> &lock)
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
    const QFileInfo lockFile(lockPathIn(entry.filePath()));
    facts.lockFilePresent = lockFile.exists() || isLink(lockFile);
    facts.olderThanADay = entry.lastModified().secsTo(QDateTime::currentDateTime()) > secondsInADay;
    // Without a lock file and with only directories, trying would make one
    // and start the directory's age again.
    if (facts.lockFilePresent || !facts.onlyDirectories)
        facts.lockHeld = !takeLock(entry.filePath(), lock);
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

// The run directories to remove, as far as the budget reaches.
std::vector<StaleRun> staleRuns(const QString &downloadDirectory, const QString &ownName, SweepBudget &budget)
{
    std::vector<StaleRun> stale;
    // Read as it comes, not listed and sorted whole first: the directory may
    // hold any number of names.
    QDirIterator entries(downloadDirectory, everyEntry);
    while (entries.hasNext() && budget.take(SweepItem::Name)) {
        entries.next();
        const QString name = entries.fileName();
        if (name == ownName || !isRunDirectoryName(name))
            continue;
        if (!budget.take(SweepItem::Run))
            break;
        std::unique_ptr<ProcessLock> lock;
        const QFileInfo entry = entries.fileInfo();
        const SweepAction action = sweepDecision(factsOf(entry, lock));
        if (action == SweepAction::Remove && (lock || takeLock(entry.filePath(), lock)))
            stale.push_back({entry.filePath(), std::move(lock), privateToCurrentUser(entry)});
        else if (action == SweepAction::Later)
            qDebug() << "Kept for now, what an earlier run left:" << entry.filePath();
    }
    return stale;
}

void adoptNewestPartial(const std::vector<StaleRun> &stale, const QString &runDirectory)
{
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
    if (newest == partials.end())
        return;
    if (movePartial(*newest, runDirectory))
        qInfo() << "Moved the cut installer transfer" << newest->installer << "from" << newest->directory
                << "into this run";
    else
        qWarning() << "Could not move the cut installer transfer" << newest->installer << "from"
                   << newest->directory;
}

} // namespace

void sweepStaleRuns(const QString &downloadDirectory, const QString &runDirectory, const SweepLimits &limits)
{
    SweepBudget budget(limits);
    std::vector<StaleRun> stale = staleRuns(downloadDirectory, QFileInfo(runDirectory).fileName(), budget);
    adoptNewestPartial(stale, runDirectory);

    QStringList left;
    for (StaleRun &run : stale) {
        if (removeContents(run.path, {RunDirectory::lockFileName}, &budget)) {
            run.lock->unlock();
            if (QDir().rmdir(run.path)) {
                qInfo() << "Removed what an earlier run left:" << run.path;
                continue;
            }
        }
        // Its lock file stays, so the next sweep takes it up again whatever its age.
        run.lock->unlockKeepingFile();
        left.append(run.path);
    }

    const SweepLimit limit = budget.reached();
    if (limit == SweepLimit::None && left.isEmpty())
        return;
    const SweepCounts counts = budget.counts();
    QString text = limit == SweepLimit::None
        ? QStringLiteral("The sweep of what earlier runs left went through %1 names").arg(counts.namesRead)
        : QStringLiteral("The sweep of what earlier runs left stopped at its limit of %1, after %2 names")
              .arg(sweepLimitText(limit, limits))
              .arg(counts.namesRead);
    text += QStringLiteral(" of %1 in %2 ms; left for a later run: %3 directories")
                .arg(QDir::toNativeSeparators(downloadDirectory))
                .arg(counts.milliseconds)
                .arg(left.size());
    if (!left.isEmpty()) {
        QStringList named;
        for (const QString &path : left.mid(0, leftNamed))
            named.append(QDir::toNativeSeparators(path));
        text += QStringLiteral(" (%1%2)").arg(named.join(QStringLiteral(", ")),
                                              left.size() > leftNamed ? QStringLiteral(", ...") : QString());
    }
    qInfo().noquote() << text;
}
