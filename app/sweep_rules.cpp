/*
 * These are the sweep's rules, kept apart from the disk: the caller gathers a download-directory
 * entry's StaleRunFacts, its names and its counts, and these functions only answer. sweepDecision
 * sorts an entry into keep, leave for later or remove. isRunDirectoryName and partialInstallers
 * recognize names. sweepLimitFor says which limit refuses the next item, and sweepLimitText words
 * that limit for the log.
 */
#include "app/sweep_rules.h"

#include "app/run_directory.h"
#include "rules/update_names.h"

SweepAction sweepDecision(const StaleRunFacts &facts)
{
    // Any one of these keeps the entry whatever its age, so a held lock protects even a directory
    // older than a day.
    if (!facts.namedLikeRun || !facts.realDirectory || !facts.ownedByUser || facts.lockHeld)
        return SweepAction::Keep;
    // No lock and nothing but directories: the unpacked installer a started
    // product may still run from, or a run between making its directory and
    // its lock. A day is long enough for either.
    if (!facts.lockFilePresent && facts.onlyDirectories && !facts.olderThanADay)
        return SweepAction::Later;
    // The rest goes: a lock left by a killed run, any file or link inside, or a directory-only run
    // older than a day (lockFilePresent false, onlyDirectories true, olderThanADay true gives
    // Remove).
    return SweepAction::Remove;
}

bool isRunDirectoryName(const QString &name)
{
    const QString &prefix = RunDirectory::namePrefix;
    // With a prefix of n characters the name must be exactly n + 6 long, and the loop below checks
    // only those six.
    if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
        return false;
    for (int i = prefix.size(); i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Checked by ASCII range, so letters and digits of other scripts, which QChar would call
        // letters or digits, are refused.
        const bool asciiLetterOrDigit = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!asciiLetterOrDigit)
            return false;
    }
    return true;
}

QStringList partialInstallers(const QStringList &plainFiles)
{
    QStringList installers;
    for (const QString &name : plainFiles) {
        // The length test refuses a name that is the suffix alone; the record must be exactly the
        // installer's name plus partialRecordSuffix, in the same list.
        if (name.size() > UpdateNames::savedInstallerSuffix.size()
            && name.endsWith(UpdateNames::savedInstallerSuffix)
            && plainFiles.contains(name + UpdateNames::partialRecordSuffix))
            installers.append(name);
    }
    return installers;
}

SweepLimit sweepLimitFor(SweepItem item, const SweepCounts &counts, const SweepLimits &limits)
{
    // Time comes first for every item, so once it has run out the answer is Time even when a count
    // is reached too.
    if (counts.milliseconds >= limits.milliseconds)
        return SweepLimit::Time;
    switch (item) {
    case SweepItem::Name:
        // The test is >=: with a limit of 20000, the 20001st name is refused after 20000 were
        // taken.
        return counts.namesRead >= limits.namesRead ? SweepLimit::Names : SweepLimit::None;
    case SweepItem::Run:
        return counts.runsLookedAt >= limits.runsLookedAt ? SweepLimit::Runs : SweepLimit::None;
    case SweepItem::Entry:
        return counts.entriesRemoved >= limits.entriesRemoved ? SweepLimit::Entries : SweepLimit::None;
    }
    // Reached only for a value outside the three items, which is let through.
    return SweepLimit::None;
}

QString sweepLimitText(SweepLimit limit, const SweepLimits &limits)
{
    switch (limit) {
    case SweepLimit::None:
        break;
    case SweepLimit::Names:
        // The text gives the limit's bound, not how far the sweep got.
        return QStringLiteral("%1 names read in the download directory").arg(limits.namesRead);
    case SweepLimit::Runs:
        return QStringLiteral("%1 directories named like a run looked at").arg(limits.runsLookedAt);
    case SweepLimit::Entries:
        return QStringLiteral("%1 entries removed").arg(limits.entriesRemoved);
    case SweepLimit::Time:
        return QStringLiteral("%1 ms").arg(limits.milliseconds);
    }
    return QString();
}
