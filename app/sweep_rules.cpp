#include "app/sweep_rules.h"

#include "app/run_directory.h"
#include "rules/update_names.h"

SweepAction sweepDecision(const StaleRunFacts &facts)
{
    if (!facts.namedLikeRun || !facts.realDirectory || !facts.ownedByUser || facts.lockHeld)
        return SweepAction::Keep;
    // No lock and nothing but directories: the unpacked installer a started
    // product may still run from, or a run between making its directory and
    // its lock. A day is long enough for either.
    if (!facts.lockFilePresent && facts.onlyDirectories && !facts.olderThanADay)
        return SweepAction::Later;
    return SweepAction::Remove;
}

bool isRunDirectoryName(const QString &name)
{
    const QString &prefix = RunDirectory::namePrefix;
    if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
        return false;
    for (int i = prefix.size(); i < name.size(); ++i) {
        const QChar c = name.at(i);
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
        if (name.size() > UpdateNames::savedInstallerSuffix.size()
            && name.endsWith(UpdateNames::savedInstallerSuffix)
            && plainFiles.contains(name + UpdateNames::partialRecordSuffix))
            installers.append(name);
    }
    return installers;
}
