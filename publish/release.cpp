/*
 * Implements updater-publish release. runRelease checks the options, makes a missing files
 * directory, takes its lock and calls publishLocked. publishLocked reads the directory, plans the
 * release with releaseRefusal, checks and signs the archive, and runs the updater's own check
 * against a PlannedView of the result. Only then does it stage every write in StagedWrites, and it
 * either commits them together or prints them for a dry run. The archive's digest is taken once
 * and compared with the block index's and the copy's, so an archive that changes during the run is
 * refused. After a failure, runRelease removes only the directories it made.
 */
#include "publish/release.h"

#include "rules/signature.h"
#include "publish/archive_check.h"
#include "publish/changelist_signing.h"
#include "publish/claim_record.h"
#include "publish/command_line.h"
#include "publish/dry_run.h"
#include "publish/index_page.h"
#include "publish/installer_blocks.h"
#include "publish/password.h"
#include "publish/prune_plan.h"
#include "publish/regular_file.h"
#include "publish/release_lock.h"
#include "publish/release_plan.h"
#include "publish/reuse_preview.h"
#include "publish/secret_key.h"
#include "publish/server_view.h"
#include "publish/signing.h"
#include "publish/staged_writes.h"
#include "publish/verdict.h"
#include "rules/utc_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The directory as it will be served after the release, before anything is
// written: the release is checked with the updater's own steps against it.
class PlannedView : public DirectoryView
{
public:
    // plan is kept by reference, so the ReleasePlan must outlive the view; the other values are
    // held by the view itself.
    PlannedView(const QString &dir, const QString &changelistName, const QString &archive,
                const ReleasePlan &plan, const QByteArray &page, const QByteArray &signature,
                const QByteArray &changelistSignature)
        : DirectoryView(dir),
          changelistName(changelistName),
          archive(archive),
          plan(plan),
          page(page),
          signature(signature),
          changelistSignature(changelistSignature)
    { }

    // The planned index page stands in for the listing and never fails.
    QString listing(QByteArray *body) override
    {
        *body = page;
        return QString();
    }

    // The new changelist and its two planned signatures are served from memory, and every other
    // name from the directory as it is. An unsigned release leaves the signature names empty, and
    // an empty name never matches.
    QString file(const QString &name, QByteArray *body) override
    {
        if (name == changelistName) {
            *body = plan.changelist;
            return QString();
        }
        if (!plan.signatureName.isEmpty() && name == plan.signatureName) {
            *body = signature;
            return QString();
        }
        if (!plan.changelistSignatureName.isEmpty() && name == plan.changelistSignatureName) {
            *body = changelistSignature;
            return QString();
        }
        return DirectoryView::file(name, body);
    }

    // The installer about to be published is read from the archive it will be copied from.
    QString localCopy(const QString &name, QString *path) override
    {
        if (name == plan.installerName) {
            *path = archive;
            return QString();
        }
        return DirectoryView::localCopy(name, path);
    }

private:
    QString changelistName;
    QString archive;
    const ReleasePlan &plan;
    QByteArray page;
    QByteArray signature;
    QByteArray changelistSignature;
};

// When the text names an existing file, that file's UTF-8 contents are the notes; otherwise the
// text itself is. So notes that happen to match a file's path are read from that file.
QString readNotes(const QString &textOrFile, QString *notes)
{
    const QFileInfo info(textOrFile);
    if (!info.isFile()) {
        *notes = textOrFile;
        return QString();
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the notes file %1 could not be read: %2").arg(textOrFile, file.errorString());
    *notes = QString::fromUtf8(file.readAll());
    return QString();
}

// The directories mkpath would make for path, deepest first.
QStringList missingDirectories(const QString &path)
{
    // Walks up from the absolute path, collecting each name that does not exist, until one does.
    // The loop also stops at a root, whose path() is itself. For example, /srv/a/b with only /srv
    // present gives [/srv/a/b, /srv/a], so removing them in order empties children before parents.
    QStringList missing;
    QString at = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(at)) {
        missing << at;
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    return missing;
}

// The command line's paths and the dry-run flag, kept apart from the ReleaseRequest that
// releaseRefusal plans from.
struct ReleasePaths
{
    QString archive;
    QString key;
    PasswordSource password;
    QString filesDir;
    bool dryRun = false;
};

// The files directory's lock is held for all of it.
int publishLocked(const ReleaseRequest &request, const ReleasePaths &paths, const QString &archiver)
{
    const QString &filesDir = paths.filesDir;
    DirectoryState state;
    state.fileNames = servedFileNames(filesDir);
    state.hiddenNames = hiddenFileNames(filesDir);
    // Each file is read when it exists or is a link, even one that points nowhere, so a broken
    // link is reported by readDirectoryFile instead of being taken as absent.
    const QString indexPath = QDir(filesDir).filePath(indexPageName());
    if (QFileInfo::exists(indexPath) || QFileInfo(indexPath).isSymLink()) {
        const QString failure = readDirectoryFile(indexPath, &state.indexPage);
        if (!failure.isEmpty())
            return refused(failure);
    }
    const QString changelistPath = QDir(filesDir).filePath(request.files.changelist);
    if (QFileInfo::exists(changelistPath) || QFileInfo(changelistPath).isSymLink()) {
        const QString failure = readDirectoryFile(changelistPath, &state.changelist);
        if (!failure.isEmpty())
            return refused(failure);
    }

    const QString signaturePath = QDir(filesDir).filePath(request.files.changelistSignature());
    if (QFileInfo::exists(signaturePath) || QFileInfo(signaturePath).isSymLink()) {
        const QString failure = readDirectoryFile(signaturePath, &state.changelistSignature);
        if (!failure.isEmpty())
            return refused(failure);
    }

    ReleasePlan plan;
    // Fills plan. Each later step runs only while failure is still empty.
    QString failure = releaseRefusal(request, state, &plan);
    // Taken before the archiver tests it: the copy must have this digest too.
    QByteArray archiveDigest;
    if (failure.isEmpty()) {
        QFile archive;
        // Opened through openRegularFile so a FIFO or device is refused. Its size is claimed only
        // when signing (-1 otherwise), and the file closes at the end of this block.
        failure = openRegularFile(paths.archive, &archive);
        // The copy is checked against the digest, so it has this size too.
        plan.changelistClaim.installerSize = request.signing ? archive.size() : -1;
    }
    if (failure.isEmpty())
        failure = asContinuation(fileDigest(paths.archive, &archiveDigest));
    // Tests with the archiver that the archive holds the product's exe.
    if (failure.isEmpty())
        failure = archiveRefusal(archiver, paths.archive, request.files.exe);
    if (!failure.isEmpty())
        return refused(failure);

    QByteArray signature;
    QByteArray changelistSignature;
    QByteArray publicKey;
    // The key is read only when signing; without it the signatures and publicKey stay empty. They
    // are made before the check so PlannedView can serve them.
    if (request.signing) {
        SecretKey secretKey;
        failure = readSecretKey(paths.key, paths.password, &secretKey);
        if (!failure.isEmpty())
            return refused(failure);
        signature = signatureForDigest(archiveDigest, plan.installerName, secretKey, request.now);
        changelistSignature = changelistSignatureFile(plan.changelist, plan.changelistClaim, secretKey);
        publicKey = publicKeyLine(secretKey);
    }

    const QByteArray page = indexPage(plan.fileNamesAfter);
    PlannedView planned(filesDir, request.files.changelist, paths.archive, plan, page, signature,
                        changelistSignature);
    // installedVersion is the current version, so the check acts as an updater running the release
    // now offered, at the same now the claim uses.
    CheckSettings settings;
    settings.publicKey = publicKey;
    settings.now = request.now;
    settings.installedVersion = plan.currentVersion;
    // The archive was tested above.
    const Verdict verdict = checkProduct(planned, request.files, settings);
    // The updater must both install and land on the requested version; landing on any other
    // version is refused.
    if (verdict.outcome != Outcome::Installed || verdict.version != request.version)
        return refused(QStringLiteral("the updater would not install the result: %1")
                           .arg(verdictText(request.files, verdict)));

    QByteArray blockIndex;
    QByteArray indexedDigest;
    // The block index is built from a fresh read of the archive; a digest that differs from the
    // first one means the file changed in between.
    failure = installerBlockIndex(paths.archive, &blockIndex, &indexedDigest);
    if (failure.isEmpty() && indexedDigest != archiveDigest)
        failure = QStringLiteral("the archive changed while it was being published");
    if (!failure.isEmpty())
        return refused(failure);

    const QDir files(filesDir);
    // Against the previous installer before --keep may remove it.
    ReuseFigures reuse;
    // Empty when the directory offers no version yet, so there is no previous installer to compare
    // with.
    const QString previousInstaller = plan.currentVersion.isEmpty()
        ? QString()
        : files.filePath(request.files.installerName(plan.currentVersion));
    // A failure here does not stop the release; it is only printed with the reuse preview.
    const QString reuseFailure = reuseFigures(archiver, paths.archive, blockIndex, previousInstaller,
                                              plan.currentVersion, &reuse);
    // From here each step is staged only while failure is empty. The first failure stops further
    // staging, and commitWrites or finishDryRun is still given that failure.
    StagedWrites writes(paths.dryRun);
    // What a release cut short left goes first, so its names are free again.
    for (const QString &name : plan.leftoverFiles) {
        if (failure.isEmpty())
            failure = writes.addRemoval(files.filePath(name));
    }
    // Renamed in this order: the update is offered only once the changelist
    // changes, and by then everything it points to is in place.
    QByteArray copyDigest;
    // The copy's own digest is compared as well, because the archive may change after the block
    // index was made.
    if (failure.isEmpty())
        failure = writes.addNewCopy(files.filePath(plan.installerName), paths.archive,
                                    StagedWrites::readableByAll(), &copyDigest);
    if (failure.isEmpty() && copyDigest != archiveDigest)
        failure = QStringLiteral("the archive changed while it was being published");
    if (failure.isEmpty() && request.signing)
        failure = writes.addNew(files.filePath(plan.signatureName), signature, StagedWrites::readableByAll());
    if (failure.isEmpty())
        failure = writes.addNew(files.filePath(plan.blockIndexName), blockIndex,
                                StagedWrites::readableByAll());
    // The page goes before the changelist, and the changelist before its signature.
    if (failure.isEmpty())
        failure = writes.addReplacement(files.filePath(indexPageName()), page);
    if (failure.isEmpty())
        failure = writes.addReplacement(files.filePath(request.files.changelist), plan.changelist);
    if (failure.isEmpty() && request.signing)
        failure = writes.addReplacement(files.filePath(plan.changelistSignatureName), changelistSignature);
    // Left by the plan when an unsigned release stops signing: the old signature would no longer
    // match the new changelist.
    if (failure.isEmpty() && !plan.staleSignatureName.isEmpty())
        failure = writes.addRemoval(files.filePath(plan.staleSignatureName));
    // Unlinked by the page above before they go.
    for (const QString &name : plan.removedFiles) {
        if (failure.isEmpty())
            failure = writes.addRemoval(files.filePath(name));
    }
    // A dry run stages and prints but commits nothing; it names a claim and a record path only
    // when signing.
    if (paths.dryRun) {
        DryRunClaim claim;
        if (request.signing)
            claim = {changelistTrustedComment(plan.changelistClaim),
                     claimRecordPath(paths.key, request.files.product, filesDir)};
        return finishDryRun(writes, failure, filesDir, claim);
    }
    // Any code other than ExitDone is returned before the record is touched.
    const int code = commitWrites(&writes, failure);
    if (code != ExitDone)
        return code;
    // The record is written only after the commit succeeds. A later refresh compares the served
    // claim with it, to refuse a put-back signature.
    if (request.signing)
        noteClaimRecord(claimRecordPath(paths.key, request.files.product, filesDir), filesDir,
                        plan.changelistClaim);

    // When signed, the summary names the time until which the changelist's claim holds.
    const QString changelistText = request.signing
        ? QStringLiteral("%1 (signed until %2)")
              .arg(request.files.changelist, utcText(claimHonouredUntil(plan.changelistClaim)))
        : request.files.changelist;
    printOut(QStringLiteral("Published %1 %2 in %3: %4%5, %6, %7, %8")
                 .arg(request.files.product, request.version, QDir::toNativeSeparators(filesDir),
                      plan.installerName,
                      request.signing ? QStringLiteral(" (signed)") : QStringLiteral(" (not signed)"),
                      plan.blockIndexName, changelistText, indexPageName()));
    // Printed even when reuseFigures failed, with that failure.
    printReusePreview(reuse, reuseFailure);
    if (!plan.staleSignatureName.isEmpty())
        printOut(QStringLiteral("Removed %1: %2 is no longer signed")
                     .arg(plan.staleSignatureName, request.files.changelist));
    if (!plan.leftoverFiles.isEmpty())
        printOut(QStringLiteral("Cleared what a release cut short left: %1")
                     .arg(plan.leftoverFiles.join(QStringLiteral(", "))));
    if (!plan.removedFiles.isEmpty())
        printOut(QStringLiteral("Removed %1 %2: %3")
                     .arg(request.files.product,
                          fileVersions(request.files, plan.removedFiles).join(QStringLiteral(", ")),
                          plan.removedFiles.join(QStringLiteral(", "))));
    return ExitDone;
}

} // namespace

// Parses the release command, checks how the options depend on one another and what the notes
// hold, then publishes under the directory's lock, or without the lock and without making anything
// on a dry run.
int runRelease(const QStringList &arguments, const QString &archiver)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Publishes one installer archive into the update server's files directory: "
        "<Product>_Installer_Ver_<V>.exe, its signature .exe.minisig (with --key), its block index "
        ".exe.blocks, the new first line "
        "\"V [notes]\" on top of <Product>_Changelist.txt, its signature <Product>_Changelist.txt.minisig "
        "(with --key), and index.html linking every file. Without --key it refuses a directory whose "
        "changelist is signed unless --unsigned says to stop signing. "
        "Refuses, changing nothing, what the updater would not take. The product's release files of a "
        "version the changelist has no entry for, what a release cut short leaves, are removed (unless "
        "index.html links them and they are older than the version offered)."));
    const QCommandLineOption product(QStringLiteral("product"), QStringLiteral("KELVANTIR or BrindleQuarry."),
                                     QStringLiteral("PRODUCT"));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("The new version, e.g. 3.2.1."), QStringLiteral("V"));
    const QCommandLineOption archive(
        QStringLiteral("archive"),
        QStringLiteral("The installer archive; it must hold <Product>.exe at its top "
                       "level."),
        QStringLiteral("FILE"));
    const QCommandLineOption notes(
        QStringLiteral("notes"),
        QStringLiteral("Release notes, or a file holding them: the first line goes in the "
                       "brackets, further lines below it."),
        QStringLiteral("TEXT_OR_FILE"));
    const QCommandLineOption key(
        QStringLiteral("key"),
        QStringLiteral("minisign secret key to sign the installer with (needed for an "
                       "updater built with a public key)."),
        QStringLiteral("SECRET_KEY"));
    const PasswordOptions password;
    const QCommandLineOption expiresIn(
        QStringLiteral("expires-in"),
        QStringLiteral("With --key: the changelist's signature holds for DAYS days (default %1, at most %2); "
                       "updater-publish refresh signs it again.")
            .arg(defaultChangelistValidityDays)
            .arg(maxChangelistValidityDays),
        QStringLiteral("DAYS"));
    const QCommandLineOption replaceFutureSignature(
        QStringLiteral("replace-future-signature"),
        QStringLiteral(
            "With --key: sign even though the changelist's current signature is dated more than a "
            "day after this clock (a vendor clock set wrong when it was made, or a leaked key): check "
            "that this clock is right first."));
    const QCommandLineOption unsignedRelease(
        QStringLiteral("unsigned"),
        QStringLiteral("Publish without a key into a directory whose changelist is signed: stops signing on "
                       "purpose and removes the changelist's signature, which would no longer match."));
    const QCommandLineOption dir(QStringLiteral("dir"),
                                 QStringLiteral("The files directory (made if missing)."),
                                 QStringLiteral("FILES_DIR"));
    const QCommandLineOption keep(
        QStringLiteral("keep"),
        QStringLiteral("Then remove the product's releases older than the newest N, as "
                       "updater-publish prune does, in the same all-or-nothing step."),
        QStringLiteral("N"));
    const QCommandLineOption dryRun(
        QStringLiteral("dry-run"),
        QStringLiteral("Print what the release would write, replace and remove, and the claim it would sign, "
                       "and change nothing (the key is still read: its password is asked for)."));
    parser.addOptions({product, version, archive, notes, key, expiresIn, replaceFutureSignature,
                       unsignedRelease, dir, keep, dryRun});
    password.addTo(&parser);
    // A result of zero or more is an exit code to stop with; the product, version, archive, notes
    // and dir options are required.
    const int parsed = parseSubcommand(
        parser, arguments,
        QStringLiteral("--product KELVANTIR|BrindleQuarry --version V --archive FILE --notes TEXT_OR_FILE "
                       "[--key SECRET_KEY [--password-file FILE | --password-fd N] [--expires-in DAYS] "
                       "[--replace-future-signature] | --unsigned] --dir FILES_DIR "
                       "[--keep N] [--dry-run]"),
        {QStringLiteral("product"), QStringLiteral("version"), QStringLiteral("archive"),
         QStringLiteral("notes"), QStringLiteral("dir")});
    if (parsed >= 0)
        return parsed;
    const QString sub = QStringLiteral("release");

    ReleaseRequest request;
    if (!productFilesFor(parser.value(product), &request.files))
        return usageError(
            sub,
            QStringLiteral("--product must be one of %1").arg(productNames().join(QStringLiteral(", "))));
    // Options that only mean anything when signing are refused without --key, and --unsigned is
    // refused together with it.
    if (password.given(parser) && !parser.isSet(key))
        return usageError(sub, QStringLiteral("--password-file and --password-fd need --key"));
    if (parser.isSet(expiresIn) && !parser.isSet(key))
        return usageError(sub, QStringLiteral("--expires-in needs --key"));
    if (parser.isSet(replaceFutureSignature) && !parser.isSet(key))
        return usageError(sub, QStringLiteral("--replace-future-signature needs --key"));
    if (parser.isSet(unsignedRelease) && parser.isSet(key))
        return usageError(sub, QStringLiteral("--unsigned and --key exclude each other"));
    if (parser.isSet(expiresIn)) {
        const QString badDays = expiresInRefusal(parser.value(expiresIn), &request.validityDays);
        if (!badDays.isEmpty())
            return usageError(sub, badDays);
    }
    request.version = parser.value(version);
    request.signing = parser.isSet(key);
    request.stopSigning = parser.isSet(unsignedRelease);
    request.replaceFutureSignature = parser.isSet(replaceFutureSignature);
    // Taken once, so the claim, the signature and the updater's check all use the same time.
    request.now = QDateTime::currentSecsSinceEpoch();
    if (parser.isSet(keep)) {
        const QString badKeep = keepRefusal(parser.value(keep), &request.keep);
        if (!badKeep.isEmpty())
            return usageError(sub, badKeep);
    }
    // A notes file that cannot be read is refused; notes that are only whitespace are a usage
    // error.
    QString failure = readNotes(parser.value(notes), &request.notes);
    if (!failure.isEmpty())
        return refused(failure);
    if (request.notes.trimmed().isEmpty())
        return usageError(sub, QStringLiteral("--notes is empty"));

    ReleasePaths paths{parser.value(archive), parser.value(key), PasswordSource(), parser.value(dir),
                       parser.isSet(dryRun)};
    const QString badPassword = password.read(parser, &paths.password);
    if (!badPassword.isEmpty())
        return usageError(sub, badPassword);
    // A path that exists but is not a directory is refused before anything is made.
    const QFileInfo dirInfo(paths.filesDir);
    if (dirInfo.exists() && !dirInfo.isDir())
        return refused(QStringLiteral("%1 is not a directory").arg(paths.filesDir));
    // A dry run makes no directory and takes no lock: it writes nothing at all.
    if (paths.dryRun)
        return publishLocked(request, paths, archiver);
    // Listed before mkpath, so afterwards it names exactly the directories this run created.
    const QStringList madeDirectories = missingDirectories(paths.filesDir);
    if (!madeDirectories.isEmpty() && !QDir().mkpath(paths.filesDir))
        return refused(QStringLiteral("the directory %1 could not be made").arg(paths.filesDir));
    // The lock's scope ends before the cleanup below, so directories are removed only after the
    // lock is let go.
    int code = ExitRefused;
    {
        ReleaseLock lock(paths.filesDir);
        failure = lock.acquire();
        code = failure.isEmpty() ? publishLocked(request, paths, archiver) : refused(failure);
    }
    // Only what this run made, and only while it is empty.
    if (code != ExitDone) {
        // rmdir removes only empty directories, deepest first, so a directory that still holds
        // files stays.
        for (const QString &made : madeDirectories)
            QDir().rmdir(made);
    }
    return code;
}
