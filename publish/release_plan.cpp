/*
 * Decides, without touching the disk, whether one version can be released into a files directory
 * and what the release would write. releaseRefusal checks the version and notes against how the
 * updater reads a changelist, and builds the new changelist with changelistWithEntry to read it
 * back. It then finds what releases cut short left, refuses duplicates and conflicts of order and
 * signing, and fills a ReleasePlan with the names to write and the sorted file list afterwards,
 * pruned by --keep. The first refusal found is returned, and the plan is filled only when there is
 * none.
 */
#include "publish/release_plan.h"

#include "publish/changelist_signing.h"
#include "publish/index_page.h"
#include "publish/prune_plan.h"
#include "rules/release_notes.h"
#include "rules/version_rules.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

// The names a release writes or moves aside: the index page and, of every
// product, the changelist and release files.
bool releaseWrites(const QString &name)
{
    if (name == indexPageName())
        return true;
    // Every product is checked, not only the one being released, so a staged or moved-aside file
    // of any product's changelist or release files is recognised.
    for (const QString &product : productNames()) {
        ProductFiles files;
        productFilesFor(product, &files);
        if (name == files.changelist || name == files.changelistSignature()
            || !releaseFileVersion(files, name).isEmpty())
            return true;
    }
    return false;
}

// The notes as the changelist holds them: line ends dropped, no empty last lines.
QStringList notesLines(const QString &notes)
{
    QStringList lines = notes.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = withoutLineEnd(line);
    // At least one line is kept, even for empty notes ("" splits into one empty line). This lets
    // changelistWithEntry take the first line and notesRefusal read it without a size check.
    while (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QByteArray changelistWithEntry(const QByteArray &changelist, const QString &version, const QString &notes)
{
    QStringList noteLines = notesLines(notes);
    // For version 1.2 and notes "Fixes\n  more\n", the trailing empty line is dropped and the
    // entry is "1.2 [Fixes]\n  more\n", put in front of the old changelist bytes.
    QByteArray entry
        = (version + QStringLiteral(" [") + noteLines.takeFirst() + QStringLiteral("]\n")).toUtf8();
    for (const QString &line : noteLines)
        entry += line.toUtf8() + '\n';
    return entry + changelist;
}

QString offeredVersion(const QByteArray &changelist)
{
    const QString line = changelistFirstLine(changelist);
    // A first line without a leading digit offers nothing, so an empty or missing changelist
    // offers no version either.
    if (!beginsWithDigit(line))
        return QString();
    return versionText(line);
}

QString notesRefusal(const QString &notes)
{
    const QStringList lines = notesLines(notes);
    // The first line is skipped because it follows the version inside the brackets, where it
    // cannot start a new entry.
    for (const QString &line : lines.mid(1)) {
        if (beginsVersionEntry(line))
            return QStringLiteral("the notes line \"%1\" begins like a version, where the updater ends the "
                                  "notes; indent it")
                .arg(line);
    }
    // The first line is wrapped as changelistWithEntry wraps it and read back by bracketedNotes.
    // Any difference, such as from an unpaired bracket, means the updater would show other text.
    const QString firstLine = QLatin1Char('[') + lines.first() + QLatin1Char(']');
    if (bracketedNotes(firstLine) != lines.first())
        return QStringLiteral(
                   "the updater would read the first notes line as \"%1\": its brackets must pair up")
            .arg(bracketedNotes(firstLine));
    // Lines are counted after trailing empty ones are dropped, and bytes as UTF-8 of the lines
    // joined by '\n', without a final line end.
    if (lines.size() > releaseNotesMaxLines
        || lines.join(QLatin1Char('\n')).toUtf8().size() > releaseNotesMaxBytes)
        return QStringLiteral("the updater shows at most %1 lines and %2 KiB of notes")
            .arg(releaseNotesMaxLines)
            .arg(releaseNotesMaxBytes / 1024);
    return QString();
}

QStringList changelistVersions(const QByteArray &changelist)
{
    QStringList versions;
    // Versions come in changelist order, which is newest first because changelistWithEntry puts
    // each entry on top.
    for (const QByteArray &line : changelist.split('\n')) {
        const QString text = withoutLineEnd(QString::fromUtf8(line));
        if (beginsVersionEntry(text))
            versions << versionText(text);
    }
    return versions;
}

QStringList cutReleaseLeftovers(const ProductFiles &files, const DirectoryState &state)
{
    QStringList leftovers;
    const QStringList entries = changelistVersions(state.changelist);
    const QString offered = offeredVersion(state.changelist);
    for (const QString &name : state.fileNames) {
        const QString version = releaseFileVersion(files, name);
        // Files that are not this product's release files, and versions the changelist already
        // lists, are never left over.
        if (version.isEmpty() || entries.contains(version))
            continue;
        // Named on the page as text or as a link; a longer name that holds it keeps it too.
        const bool onThePage = state.indexPage.contains(name.toHtmlEscaped().toUtf8())
            || state.indexPage.contains(QUrl::toPercentEncoding(name));
        // Killed after its page was in place, a release above the offered version is still left over.
        const bool aboveOffered = offered.isEmpty()
            || compareVersions(version, offered) == VersionOrder::Greater;
        if (!onThePage || aboveOffered)
            leftovers << name;
    }
    // Staged as ".<name>.XXXXXX", moved aside as ".<name>.<8 hex digits>".
    static const QRegularExpression staged(QStringLiteral("^\\.(.+)\\.([A-Za-z0-9]{6}|[0-9a-f]{8})$"));
    for (const QString &name : state.hiddenNames) {
        const QRegularExpressionMatch match = staged.match(name);
        if (match.hasMatch() && releaseWrites(match.captured(1)))
            leftovers << name;
    }
    return leftovers;
}

QString fileNameRefusal(const QString &name)
{
    // Line ends of every kind, tabs and the rest of C0 and C1.
    auto breaksLines = [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph;
    };
    // Most names have no such character and are accepted at once; the loop below only formats the
    // refusal.
    if (std::none_of(name.begin(), name.end(), breaksLines))
        return QString();
    QString shown;
    for (const QChar c : name)
        shown += breaksLines(c) ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                : QString(c);
    return QStringLiteral("the directory holds \"%1\", whose name has a control character the index page "
                          "cannot hold; remove or rename it")
        .arg(shown);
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

    // The new changelist is built and read back, so the version is checked as the updater will
    // actually parse it, not as it was typed.
    const QByteArray changelist = changelistWithEntry(state.changelist, version, request.notes);
    const QString newFirstLine = changelistFirstLine(changelist);
    if (!beginsWithDigit(newFirstLine))
        return QStringLiteral("the updater offers only versions that begin with a digit, not %1")
            .arg(version);
    if (versionText(newFirstLine) != version)
        return QStringLiteral("the updater would read the version %1 as %2")
            .arg(version, versionText(newFirstLine));

    const ProductFiles &files = request.files;
    const QStringList leftovers = cutReleaseLeftovers(files, state);
    // The release removes leftovers first, so every later check and the final list use the
    // directory without them. A leftover installer of this same version therefore does not count
    // as already published.
    QStringList before = state.fileNames;
    for (const QString &name : leftovers)
        before.removeAll(name);
    for (const QString &name : before) {
        const QString refusal = fileNameRefusal(name);
        if (!refusal.isEmpty())
            return refusal;
    }
    const QString installer = files.installerName(version);
    for (const QString &name : {installer, files.signatureName(version), files.blockIndexName(version)}) {
        if (before.contains(name))
            return QStringLiteral("%1 %2 is already published: %3 is in the directory")
                .arg(files.product, version, name);
    }
    // The current version comes from the changelist as it was, before the new entry.
    const QString current = offeredVersion(state.changelist);
    if (!current.isEmpty()) {
        const VersionOrder order = compareVersions(version, current);
        // Both identical text and an Equal ordering refuse, so a version spelled differently but
        // ordering the same is caught too.
        if (current == version || order == VersionOrder::Equal)
            return QStringLiteral("%1 %2 is already published: it is the first line of %3")
                .arg(files.product, version, files.changelist);
        // Unsigned releases may go below the current version; signed ones must be strictly
        // greater.
        if (request.signing && order != VersionOrder::Greater)
            return QStringLiteral(
                       "a signed updater offers only a greater version, and %1 is not greater than the "
                       "current %2")
                .arg(version, current);
    }

    const bool signedBefore = before.contains(files.changelistSignature());
    // With --unsigned, a release over a signed changelist goes on, and staleSignatureName below
    // removes the old signature.
    if (!request.signing && !request.stopSigning && signedBefore)
        return QStringLiteral("%1 is signed (%2 is in the directory): without --key that signature would "
                              "no longer match and every signed updater would be offered nothing; pass "
                              "--key to sign the release, or --unsigned to stop signing on purpose (which "
                              "removes %2)")
            .arg(files.changelist, files.changelistSignature());

    ChangelistClaim claim;
    if (request.signing) {
        // clockRefusal runs first, and changelistClaimRefusal fills claim only when it passed;
        // either refusal returns before the plan is touched.
        QString refusal = clockRefusal(files, state.changelistSignature, request.now,
                                       request.replaceFutureSignature);
        if (refusal.isEmpty())
            refusal = changelistClaimRefusal(files, changelist, request.now, request.validityDays, &claim);
        if (!refusal.isEmpty())
            return refusal;
    }

    plan->installerName = installer;
    plan->signatureName = request.signing ? files.signatureName(version) : QString();
    plan->blockIndexName = files.blockIndexName(version);
    plan->changelist = changelist;
    plan->changelistSignatureName = request.signing ? files.changelistSignature() : QString();
    plan->changelistClaim = claim;
    plan->currentVersion = current;
    plan->leftoverFiles = leftovers;
    plan->staleSignatureName = !request.signing && signedBefore ? files.changelistSignature() : QString();
    // The listing as it will be: the old files without leftovers and the stale signature, plus the
    // new files. The index page is kept out, and duplicates such as an existing changelist are
    // dropped before sorting.
    QStringList after = before;
    after.removeAll(plan->staleSignatureName);
    after << installer << plan->blockIndexName << files.changelist;
    if (request.signing)
        after << plan->signatureName << plan->changelistSignatureName;
    after.removeAll(indexPageName());
    after.removeDuplicates();
    after.sort();
    // A keep of 0 or less prunes nothing. Pruning sees the full list after the release, and
    // whatever it returns is taken out so the page lists only what stays.
    if (request.keep > 0)
        plan->removedFiles = prunedFileNames(files, after, version, request.keep);
    for (const QString &name : plan->removedFiles)
        after.removeAll(name);
    plan->fileNamesAfter = after;
    return QString();
}
