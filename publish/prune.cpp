/*
 * Removes a product's old releases from a files directory. runPrune checks --product, --keep and
 * --dir, then calls pruneLocked, under a ReleaseLock unless it is a dry run. pruneLocked lists the
 * served files, reads the version the changelist offers and asks prunedFileNames which files go.
 * It then stages a rewritten index page followed by one removal per file, which commitWrites
 * applies or finishDryRun only prints.
 */
#include "publish/prune.h"

#include "publish/command_line.h"
#include "publish/dry_run.h"
#include "publish/index_page.h"
#include "publish/product_files.h"
#include "publish/prune_plan.h"
#include "publish/release_lock.h"
#include "publish/release_plan.h"
#include "publish/server_view.h"
#include "publish/staged_writes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The files directory's lock is held for all of it, as by a release.
int pruneLocked(const ProductFiles &files, int keep, const QString &filesDir, bool dryRun)
{
    const QDir dir(filesDir);
    const QStringList names = servedFileNames(filesDir);
    // Every served name is checked before anything is planned, so a single refused name stops the
    // whole prune.
    for (const QString &name : names) {
        const QString refusal = fileNameRefusal(name);
        if (!refusal.isEmpty())
            return refused(refusal);
    }
    // With no changelist, current stays empty; no release version is empty, so then no version is
    // protected as the offered one.
    QString current;
    const QString changelistPath = dir.filePath(files.changelist);
    // A dangling symbolic link fails QFileInfo::exists but still counts as present here, so
    // readDirectoryFile refuses it rather than the prune going on without a current version.
    if (QFileInfo::exists(changelistPath) || QFileInfo(changelistPath).isSymLink()) {
        QByteArray changelist;
        const QString failure = readDirectoryFile(changelistPath, &changelist);
        if (!failure.isEmpty())
            return refused(failure);
        current = offeredVersion(changelist);
    }

    const QStringList removed = prunedFileNames(files, names, current, keep);
    // after is the listing as it will be once the removals are done, and both the new index page
    // and the kept list are built from it.
    QStringList after = names;
    for (const QString &name : removed)
        after.removeAll(name);
    const QString kept = publishedVersions(files, after).join(QStringLiteral(", "));
    // With nothing to remove, nothing is staged and the run still ends as done.
    if (removed.isEmpty()) {
        printOut(QStringLiteral("Nothing to remove: %1 keeps %2 in %3")
                     .arg(files.product, kept.isEmpty() ? QStringLiteral("no release") : kept,
                          QDir::toNativeSeparators(filesDir)));
        return ExitDone;
    }

    // The page stops linking them first, so the updater is never sent to a
    // file already gone.
    StagedWrites writes(dryRun);
    QString failure = writes.addReplacement(dir.filePath(indexPageName()), indexPage(after));
    // Once a staging step has failed, later removals are not added, and failure carries that first
    // reason to finishDryRun or commitWrites.
    for (const QString &name : removed) {
        if (failure.isEmpty())
            failure = writes.addRemoval(dir.filePath(name));
    }
    if (dryRun)
        return finishDryRun(writes, failure, filesDir);
    const int code = commitWrites(&writes, failure);
    // The summary names each removed version once, then every removed file.
    if (code == ExitDone)
        printOut(QStringLiteral("Removed %1 %2 from %3: %4; kept %5")
                     .arg(files.product, fileVersions(files, removed).join(QStringLiteral(", ")),
                          QDir::toNativeSeparators(filesDir), removed.join(QStringLiteral(", ")), kept));
    return code;
}

} // namespace

int runPrune(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Removes a product's releases older than the last N from the files directory: each one's installer "
        "and signature, and their links in index.html. \"Older\" is the updater's version order; the version "
        "on the changelist's first line always stays, and so does a release no N others are known to be "
        "newer than. The changelist keeps every entry. All or nothing: on any failure the directory is left "
        "as it was."));
    const QCommandLineOption product(QStringLiteral("product"), QStringLiteral("KELVANTIR or BrindleQuarry."),
                                     QStringLiteral("PRODUCT"));
    const QCommandLineOption keep(QStringLiteral("keep"),
                                  QStringLiteral("How many of the newest releases stay (at least 1)."),
                                  QStringLiteral("N"));
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("The files directory."),
                                 QStringLiteral("FILES_DIR"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("Print what would be removed and change nothing."));
    parser.addOptions({product, keep, dir, dryRun});
    // A non-negative result is an exit code to return at once; a negative one lets the run go on.
    const int parsed = parseSubcommand(
        parser, arguments,
        QStringLiteral("--product KELVANTIR|BrindleQuarry --keep N --dir FILES_DIR [--dry-run]"),
        {QStringLiteral("product"), QStringLiteral("keep"), QStringLiteral("dir")});
    if (parsed >= 0)
        return parsed;
    const QString sub = QStringLiteral("prune");

    ProductFiles files;
    // The value must equal one of the names productNames lists, and the error message shows them.
    if (!productFilesFor(parser.value(product), &files))
        return usageError(
            sub,
            QStringLiteral("--product must be one of %1").arg(productNames().join(QStringLiteral(", "))));
    int count = 0;
    // keepRefusal accepts only whole numbers from 1 up to the int maximum into count.
    const QString badKeep = keepRefusal(parser.value(keep), &count);
    if (!badKeep.isEmpty())
        return usageError(sub, badKeep);
    const QString filesDir = parser.value(dir);
    // A path that is missing or is not a directory is refused before any lock file is made in it.
    if (!QFileInfo(filesDir).isDir())
        return refused(QStringLiteral("%1 is not a directory").arg(filesDir));

    // A dry run takes no lock: the lock file would be a write.
    if (parser.isSet(dryRun))
        return pruneLocked(files, count, filesDir, true);
    ReleaseLock lock(filesDir);
    // If the lock cannot be acquired, the run is refused with the lock's reason and nothing is
    // read.
    const QString failure = lock.acquire();
    return failure.isEmpty() ? pruneLocked(files, count, filesDir, false) : refused(failure);
}
