#ifndef SWEEP_RULES_H
#define SWEEP_RULES_H

#include <QString>
#include <QStringList>

// The decisions of the sweep at a run's start: which directories of earlier
// runs go, and which of their files are a cut installer transfer worth moving
// into the new run.

// What the sweep does with an entry of the download directory.
enum class SweepAction {
    Keep,   // not this user's run directory, or a live run's: never touched
    Later,  // what a started product runs from, or a run just being made: left for now
    Remove, // a run that ended or was killed: its cut installer is adopted, the rest removed
};

struct StaleRunFacts
{
    bool namedLikeRun = false;    // "updater-" and the six letters or digits of a run's name
    bool realDirectory = false;   // a directory itself, not a link to one
    bool ownedByUser = false;     // see app/user_ownership.h
    bool lockFilePresent = false; // a run's lock, held or left by a killed run
    bool lockHeld = false;        // by a live run (or it could not be tried)
    bool onlyDirectories = false; // no file or link in it, an empty one included
    bool olderThanADay = false;   // by its modification time
};

SweepAction sweepDecision(const StaleRunFacts &facts);

bool isRunDirectoryName(const QString &name);

// How far one sweep goes. It runs before the first request, in a directory
// that other users may fill (/tmp is everyone's): whatever lies there, it
// costs a bounded time and memory. Depth needs no limit of its own: removal
// never goes more than two levels below a run's directory (app/tree_removal.h).
struct SweepLimits
{
    int namesRead = 20000;      // entries of the download directory looked at
    int runsLookedAt = 100;     // of those, named like a run: owner, contents and lock looked at
    int entriesRemoved = 20000; // files, links and directories removed or moved up, all runs together
    qint64 milliseconds = 500;
};

struct SweepCounts
{
    int namesRead = 0;
    int runsLookedAt = 0;
    int entriesRemoved = 0;
    qint64 milliseconds = 0;
};

enum class SweepItem { Name, Run, Entry };
enum class SweepLimit { None, Names, Runs, Entries, Time };

// The limit that keeps the sweep from taking one more item: the time, for
// every item, else the item's own count; None when it may take it.
SweepLimit sweepLimitFor(SweepItem item, const SweepCounts &counts, const SweepLimits &limits);

// For the log: what the limit bounds, e.g. "500 ms".
QString sweepLimitText(SweepLimit limit, const SweepLimits &limits);

// A cut installer transfer is the saved installer "<X>.zip" with its record
// "<X>.zip.record" beside it (UpdateNames::partialRecordSuffix; whose content
// is the transfer's own).
// The saved installers among plainFiles (names of plain files in one
// directory) whose record is among them too.
QStringList partialInstallers(const QStringList &plainFiles);

#endif
