/*
 * Signs a product's changelist again, writing only its signature file. runRefresh parses options
 * through ChangelistSigningOptions, and signChangelistAgain takes the files directory's lock
 * unless it is a dry run. refreshLocked reads the changelist, its current signature and the claim
 * record kept beside the key into a RefreshState. It plans the claim before the key is read and
 * again after, completes it with carriedFieldsRefusal, and signs and stages it. The record is
 * noted only after a committed write.
 */
#include "publish/refresh.h"

#include "publish/changelist_signing.h"
#include "publish/claim_record.h"
#include "publish/command_line.h"
#include "publish/dry_run.h"
#include "publish/password.h"
#include "publish/refresh_plan.h"
#include "publish/release_lock.h"
#include "publish/secret_key.h"
#include "publish/server_view.h"
#include "publish/signing.h"
#include "publish/staged_writes.h"
#include "rules/utc_text.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// The files directory's lock is held for all of it: a release in between
// would change the changelist under the new signature.
int refreshLocked(const ProductFiles &files, int days, const RefreshPaths &paths,
                  const RefreshOptions &options)
{
    const QDir dir(paths.filesDir);
    const QString changelistPath = dir.filePath(files.changelist);
    const QString signaturePath = dir.filePath(files.changelistSignature());
    RefreshState state;
    // A dangling symbolic link fails QFileInfo::exists but still counts as present, so
    // readDirectoryFile refuses it instead of the changelist being taken as absent.
    state.hasChangelist = QFileInfo::exists(changelistPath) || QFileInfo(changelistPath).isSymLink();
    if (state.hasChangelist) {
        const QString failure = readDirectoryFile(changelistPath, &state.changelist);
        if (!failure.isEmpty())
            return refused(failure);
    }
    if (QFileInfo::exists(signaturePath) || QFileInfo(signaturePath).isSymLink()) {
        const QString failure = readDirectoryFile(signaturePath, &state.signature);
        if (!failure.isEmpty())
            return refused(failure);
    }
    // The record's path is derived from the key path, the product and the files directory. Failing
    // to read the record refuses the run.
    const QString recordPath = claimRecordPath(paths.key, files.product, paths.filesDir);
    QString failure = readClaimRecord(recordPath, paths.filesDir, &state.record);
    if (!failure.isEmpty())
        return refused(failure);
    // Refused before a password is asked for.
    ChangelistClaim claim;
    // This first pass is timed before any password prompt and serves only as a check; the second
    // call below replaces its claim.
    failure = refreshRefusal(files, state, QDateTime::currentSecsSinceEpoch(), days, options.replaceFuture,
                             &claim);
    if (!failure.isEmpty())
        return refused(failure);

    SecretKey key;
    // The password comes from paths.password, which may be the terminal, so this call can wait on
    // the user.
    failure = readSecretKey(paths.key, paths.password, &key);
    if (!failure.isEmpty())
        return refused(failure);
    QList<MinisignPublicKey> ownKey;
    // The key's own public key is parsed back so that carriedFieldsRefusal can test whether the
    // current signature verifies with this key.
    failure = parsePublicKeys(publicKeyLine(key), &ownKey);
    if (!failure.isEmpty())
        return refused(failure);
    // Signed now, after however long the password took.
    failure = refreshRefusal(files, state, QDateTime::currentSecsSinceEpoch(), days, options.replaceFuture,
                             &claim);
    // Carried fields are checked only once the freshly timed claim passes; the first of the two
    // failures is the one reported.
    if (failure.isEmpty())
        failure = carriedFieldsRefusal(files, state, ownKey, options, &claim);
    if (!failure.isEmpty())
        return refused(failure);
    const QByteArray signature = changelistSignatureFile(state.changelist, claim, key);
    // An empty result means the claim could not be made into a signature file, and nothing is
    // staged.
    if (signature.isEmpty())
        return refused(QStringLiteral("the fields kept from the current %1 cannot be signed again; remove it")
                           .arg(files.changelistSignature()));

    StagedWrites writes(options.dryRun);
    const QString staged = writes.addReplacement(signaturePath, signature);
    // A dry run also hands finishDryRun the claim's trusted comment and the record path to show.
    if (options.dryRun)
        return finishDryRun(writes, staged, paths.filesDir, {changelistTrustedComment(claim), recordPath});
    const int code = commitWrites(&writes, staged);
    // A failed commit returns its code before noteClaimRecord, so the record is noted only for a
    // signature that was written.
    if (code != ExitDone)
        return code;
    printOut(QStringLiteral("Signed %1 again in %2: %3 holds until %4 (first line \"%5\")")
                 .arg(files.changelist, QDir::toNativeSeparators(paths.filesDir), files.changelistSignature(),
                      utcText(claimHonouredUntil(claim)), claim.firstLine));
    // The rollout line is printed only when the claim carries no rollout refusal.
    if (claim.rolloutRefusal.isEmpty())
        printOut(QStringLiteral("Rollout: %1").arg(rolloutText(claim.rollout, claim.signedAt)));
    noteClaimRecord(recordPath, paths.filesDir, claim);
    return ExitDone;
}

} // namespace

// Takes every ChangelistSigningOptions option plus --accept-rollout-change; read leaves that one
// alone, and it is set on refreshOptions afterwards.
int runRefresh(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Signs the product's current changelist again, with a new time and expiry, writing "
                       "<Product>_Changelist.txt.minisig and nothing else: a signed updater shows no "
                       "prompt for a changelist whose signature has expired, and installs honour one for at "
                       "most 2 days after it is made. Run it daily (cron, with --password-file), and "
                       "upload the signature."));
    const ChangelistSigningOptions options;
    options.addTo(&parser);
    const QCommandLineOption acceptRolloutChange(
        QStringLiteral("accept-rollout-change"),
        QStringLiteral(
            "Sign even though the current rollout would be dropped: the current signature does not "
            "verify with this key (the backup key's, or none) while it, or this tool's record of "
            "its last signature, states one for this release."));
    parser.addOption(acceptRolloutChange);
    const int parsed = parseSubcommand(
        parser, arguments, ChangelistSigningOptions::usage() + QStringLiteral(" [--accept-rollout-change]"),
        ChangelistSigningOptions::required());
    // A non-negative value is an exit code to return at once; a negative one lets the run go on.
    if (parsed >= 0)
        return parsed;
    ProductFiles files;
    int days = 0;
    RefreshPaths paths;
    RefreshOptions refreshOptions;
    const int unusable = options.read(parser, QStringLiteral("refresh"), &files, &days, &paths,
                                      &refreshOptions);
    // read follows the same rule: -1 to go on, otherwise the exit code of a usage error.
    if (unusable >= 0)
        return unusable;
    refreshOptions.acceptRolloutChange = parser.isSet(acceptRolloutChange);
    return signChangelistAgain(files, days, paths, refreshOptions);
}

ChangelistSigningOptions::ChangelistSigningOptions()
    : product(QStringLiteral("product"), QStringLiteral("KELVANTIR or BrindleQuarry."),
              QStringLiteral("PRODUCT")),
      dir(QStringLiteral("dir"), QStringLiteral("The files directory."), QStringLiteral("FILES_DIR")),
      key(QStringLiteral("key"), QStringLiteral("minisign secret key to sign with (one the updater trusts)."),
          QStringLiteral("SECRET_KEY")),
      expiresIn(QStringLiteral("expires-in"),
                QStringLiteral("The signature holds for DAYS days (default %1, at most %2).")
                    .arg(defaultChangelistValidityDays)
                    .arg(maxChangelistValidityDays),
                QStringLiteral("DAYS")),
      replaceFutureSignature(
          QStringLiteral("replace-future-signature"),
          QStringLiteral(
              "Sign even though the current signature is dated more than a day after this clock (a "
              "vendor clock set wrong when it was made, or a leaked key): check that this clock is "
              "right first.")),
      acceptOlderSignature(
          QStringLiteral("accept-older-signature"),
          QStringLiteral("Sign even though the current signature is older than the last one this tool signed "
                         "into the directory (kept beside the key), going on from the served one.")),
      dryRun(
          QStringLiteral("dry-run"),
          QStringLiteral("Print the signature that would be written and the claim it would sign, and change "
                         "nothing (the key is still read: its password is asked for)."))
{ }

void ChangelistSigningOptions::addTo(QCommandLineParser *parser) const
{
    parser->addOptions({product, dir, key, expiresIn, replaceFutureSignature, acceptOlderSignature, dryRun});
    // PasswordOptions adds --password-file and --password-fd, so every signing command takes them
    // in the same form.
    password.addTo(parser);
}

QString ChangelistSigningOptions::usage()
{
    return QStringLiteral(
        "--product KELVANTIR|BrindleQuarry --dir FILES_DIR --key SECRET_KEY "
        "[--password-file FILE | --password-fd N] [--expires-in DAYS] [--replace-future-signature] "
        "[--accept-older-signature] [--dry-run]");
}

// These three must be given; --expires-in and the flags fall back to defaults.
QStringList ChangelistSigningOptions::required()
{
    return {QStringLiteral("product"), QStringLiteral("dir"), QStringLiteral("key")};
}

// Fills files, days, paths and options from the parsed options. It returns -1 when all of them are
// usable, and otherwise the exit code of the first usage error, checked in the order product,
// expiry, password.
int ChangelistSigningOptions::read(const QCommandLineParser &parser, const QString &subcommand,
                                   ProductFiles *files, int *days, RefreshPaths *paths,
                                   RefreshOptions *options) const
{
    if (!productFilesFor(parser.value(product), files))
        return usageError(
            subcommand,
            QStringLiteral("--product must be one of %1").arg(productNames().join(QStringLiteral(", "))));
    *days = defaultChangelistValidityDays;
    // days keeps the default unless --expires-in is given, in which case expiresInRefusal must
    // accept its value.
    if (parser.isSet(expiresIn)) {
        const QString badDays = expiresInRefusal(parser.value(expiresIn), days);
        if (!badDays.isEmpty())
            return usageError(subcommand, badDays);
    }
    *paths = {parser.value(key), PasswordSource(), parser.value(dir)};
    // The PasswordSource placed in paths one line earlier is only a default; here it is replaced
    // by the source the options and the environment name.
    const QString badPassword = password.read(parser, &paths->password);
    if (!badPassword.isEmpty())
        return usageError(subcommand, badPassword);
    options->replaceFuture = parser.isSet(replaceFutureSignature);
    options->acceptOlder = parser.isSet(acceptOlderSignature);
    options->dryRun = parser.isSet(dryRun);
    return -1;
}

// Refuses a path that is not a directory before anything else, then runs refreshLocked, holding a
// ReleaseLock across it except on a dry run.
int signChangelistAgain(const ProductFiles &files, int days, const RefreshPaths &paths,
                        const RefreshOptions &options)
{
    if (!QFileInfo(paths.filesDir).isDir())
        return refused(QStringLiteral("%1 is not a directory").arg(paths.filesDir));
    // A dry run takes no lock: the lock file would be a write.
    if (options.dryRun)
        return refreshLocked(files, days, paths, options);
    ReleaseLock lock(paths.filesDir);
    // If the lock cannot be acquired, the run is refused with its reason and no file is read.
    const QString failure = lock.acquire();
    return failure.isEmpty() ? refreshLocked(files, days, paths, options) : refused(failure);
}
