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

// A cut installer transfer is the saved installer "<X>.zip" with its record
// "<X>.zip.record" beside it (UpdateNames::partialRecordSuffix; whose content
// is the transfer's own).
// The saved installers among plainFiles (names of plain files in one
// directory) whose record is among them too.
QStringList partialInstallers(const QStringList &plainFiles);

#endif
