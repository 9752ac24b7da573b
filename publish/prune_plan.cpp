/*
 * Works out from a directory's file names which versions have release files, which of them are
 * published, and which files a prune removes. prunedFileNames builds on publishedVersions and
 * fileVersions, which both rest on releaseFileVersion. keepRefusal parses --keep.
 */
#include "publish/prune_plan.h"

#include "publish/command_line.h"
#include "rules/version_rules.h"

#include <limits>

QString releaseFileVersion(const ProductFiles &files, const QString &name)
{
    // Each release file name with an empty version is the stem followed by a suffix, so cutting
    // off the stem leaves that suffix to match. For example, the stem, then "2.1", then the
    // installer's suffix yields "2.1".
    for (const QString &member : files.releaseFileNames(QString())) {
        const QString suffix = member.mid(files.installerStem.size());
        // The length test keeps the version at least one character long. A middle that
        // unsafeVersionReason rejects lets the next suffix be tried.
        if (name.size() <= files.installerStem.size() + suffix.size() || !name.startsWith(files.installerStem)
            || !name.endsWith(suffix))
            continue;
        const QString version = name.mid(files.installerStem.size(),
                                         name.size() - files.installerStem.size() - suffix.size());
        // The updater never asks for a file under an unsafe version.
        if (unsafeVersionReason(version).isEmpty())
            return version;
    }
    return QString();
}

QStringList fileVersions(const ProductFiles &files, const QStringList &fileNames)
{
    QStringList versions;
    for (const QString &name : fileNames) {
        const QString version = releaseFileVersion(files, name);
        if (!version.isEmpty() && !versions.contains(version))
            versions << version;
    }
    return versions;
}

QStringList publishedVersions(const ProductFiles &files, const QStringList &fileNames)
{
    QStringList versions;
    for (const QString &version : fileVersions(files, fileNames)) {
        if (fileNames.contains(files.installerName(version)))
            versions << version;
    }
    return versions;
}

QStringList prunedFileNames(const ProductFiles &files, const QStringList &fileNames, const QString &current,
                            int keep)
{
    const QStringList released = publishedVersions(files, fileNames);
    QStringList pruned;
    // Every version with any file is a candidate, so a signature or block index left without its
    // installer is also removed once enough releases are newer.
    for (const QString &version : fileVersions(files, fileNames)) {
        if (version == current)
            continue;
        int newer = 0;
        // Only published versions count as newer. With releases 1, 2 and 3 and keep 2, version 1
        // has two newer and goes, while version 2 has one and stays.
        for (const QString &other : released) {
            if (compareVersions(other, version) == VersionOrder::Greater)
                ++newer;
        }
        if (newer < keep)
            continue;
        for (const QString &name : files.releaseFileNames(version)) {
            if (fileNames.contains(name))
                pruned << name;
        }
    }
    QStringList ordered;
    // A second pass over fileNames returns the chosen files in the order fileNames lists them.
    for (const QString &name : fileNames) {
        if (pruned.contains(name))
            ordered << name;
    }
    return ordered;
}

QString keepRefusal(const QString &value, int *keep)
{
    if (!optionNumber(value, 1, std::numeric_limits<int>::max(), keep))
        return QStringLiteral("--keep must be a whole number of at least 1, not \"%1\"").arg(value);
    return QString();
}
