#include "publish/release_plan.h"

#include "publish/first_line.h"
#include "publish/index_page.h"
#include "publish/prune_plan.h"
#include "rules/release_notes.h"
#include "rules/version_rules.h"

namespace {

// The notes as the changelist holds them: line ends dropped, no empty last lines.
QStringList notesLines(const QString &notes)
{
    QStringList lines = notes.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = withoutLineEnd(line);
    while (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QByteArray changelistWithEntry(const QByteArray &changelist, const QString &version, const QString &notes)
{
    QStringList noteLines = notesLines(notes);
    QByteArray entry
        = (version + QStringLiteral(" [") + noteLines.takeFirst() + QStringLiteral("]\n")).toUtf8();
    for (const QString &line : noteLines)
        entry += line.toUtf8() + '\n';
    return entry + changelist;
}

QString offeredVersion(const QByteArray &changelist)
{
    const QString line = changelistFirstLine(changelist);
    if (!beginsLikeAVersion(line))
        return QString();
    return versionText(line);
}

QString notesRefusal(const QString &notes)
{
    const QStringList lines = notesLines(notes);
    for (const QString &line : lines.mid(1)) {
        if (beginsVersionEntry(line))
            return QStringLiteral("the notes line \"%1\" begins like a version, where the updater ends the "
                                  "notes; indent it")
                .arg(line);
    }
    const QString firstLine = QLatin1Char('[') + lines.first() + QLatin1Char(']');
    if (bracketedNotes(firstLine) != lines.first())
        return QStringLiteral(
                   "the updater would read the first notes line as \"%1\": its brackets must pair up")
            .arg(bracketedNotes(firstLine));
    if (lines.size() > releaseNotesMaxLines
        || lines.join(QLatin1Char('\n')).toUtf8().size() > releaseNotesMaxBytes)
        return QStringLiteral("the updater shows at most %1 lines and %2 KiB of notes")
            .arg(releaseNotesMaxLines)
            .arg(releaseNotesMaxBytes / 1024);
    return QString();
}

QString releaseRefusal(const ReleaseRequest &request, const DirectoryState &state, ReleasePlan *plan)
{
    const QString &version = request.version;
    const QString unsafe = unsafeVersionReason(version);
    if (!unsafe.isEmpty())
        return QStringLiteral("the updater refuses the version %1: it %2").arg(version, unsafe);
    const QString notes = notesRefusal(request.notes);
    if (!notes.isEmpty())
        return notes;

    const QByteArray changelist = changelistWithEntry(state.changelist, version, request.notes);
    const QString newFirstLine = changelistFirstLine(changelist);
    if (!beginsLikeAVersion(newFirstLine))
        return QStringLiteral("the updater offers only versions that begin with a digit, not %1")
            .arg(version);
    if (versionText(newFirstLine) != version)
        return QStringLiteral("the updater would read the version %1 as %2")
            .arg(version, versionText(newFirstLine));

    const ProductFiles &files = request.files;
    const QString installer = files.installerName(version);
    for (const QString &name : {installer, files.signatureName(version), files.blockIndexName(version)}) {
        if (state.fileNames.contains(name))
            return QStringLiteral("%1 %2 is already published: %3 is in the directory")
                .arg(files.product, version, name);
    }
    const QString current = offeredVersion(state.changelist);
    if (!current.isEmpty()) {
        const VersionOrder order = compareVersions(version, current);
        if (current == version || order == VersionOrder::Equal)
            return QStringLiteral("%1 %2 is already published: it is the first line of %3")
                .arg(files.product, version, files.changelist);
        if (request.signing && order != VersionOrder::Greater)
            return QStringLiteral(
                       "a signed updater offers only a greater version, and %1 is not greater than the "
                       "current %2")
                .arg(version, current);
    }

    plan->installerName = installer;
    plan->signatureName = request.signing ? files.signatureName(version) : QString();
    plan->blockIndexName = files.blockIndexName(version);
    plan->changelist = changelist;
    plan->currentVersion = current;
    QStringList after = state.fileNames;
    after << installer << plan->blockIndexName << files.changelist;
    if (request.signing)
        after << plan->signatureName;
    after.removeAll(indexPageName());
    after.removeDuplicates();
    after.sort();
    if (request.keep > 0)
        plan->removedFiles = prunedFileNames(files, after, version, request.keep);
    for (const QString &name : plan->removedFiles)
        after.removeAll(name);
    plan->fileNamesAfter = after;
    return QString();
}
