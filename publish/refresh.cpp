#include "publish/refresh.h"

#include "publish/changelist_signing.h"
#include "publish/command_line.h"
#include "publish/password.h"
#include "publish/refresh_plan.h"
#include "publish/release_lock.h"
#include "publish/secret_key.h"
#include "publish/server_view.h"
#include "publish/signing.h"
#include "publish/staged_writes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// The files directory's lock is held for all of it: a release in between
// would change the changelist under the new signature.
int refreshLocked(const ProductFiles &files, int days, const RefreshPaths &paths,
                  const std::optional<Rollout> &rollout)
{
    const QDir dir(paths.filesDir);
    const QString changelistPath = dir.filePath(files.changelist);
    const QString signaturePath = dir.filePath(files.changelistSignature());
    RefreshState state;
    state.hasChangelist = QFileInfo(changelistPath).isFile() || QFileInfo(changelistPath).isSymLink();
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
    // Refused before a password is asked for.
    ChangelistClaim claim;
    QString failure = refreshRefusal(files, state, QDateTime::currentSecsSinceEpoch(), days, &claim);
    if (!failure.isEmpty())
        return refused(failure);

    SecretKey key;
    failure = readSecretKey(paths.key, paths.passwordFile, &key);
    if (!failure.isEmpty())
        return refused(failure);
    QList<MinisignPublicKey> ownKey;
    failure = parsePublicKeys(publicKeyLine(key), &ownKey);
    if (!failure.isEmpty())
        return refused(failure);
    // Signed now, after however long the password took.
    failure = refreshRefusal(files, state, QDateTime::currentSecsSinceEpoch(), days, &claim);
    if (!failure.isEmpty())
        return refused(failure);
    keepVouchedFields(files, state, ownKey, &claim);
    if (rollout)
        claim.otherFields = withRollout(claim.otherFields, *rollout);
    const QByteArray signature = changelistSignatureFile(state.changelist, claim, key);
    if (signature.isEmpty())
        return refused(QStringLiteral("the fields kept from the current %1 cannot be signed again; remove it")
                           .arg(files.changelistSignature()));

    StagedWrites writes;
    const int code = commitWrites(&writes, writes.addReplacement(signaturePath, signature));
    if (code != ExitDone)
        return code;
    printOut(QStringLiteral("Signed %1 again in %2: %3 holds until %4 (first line \"%5\")")
                 .arg(files.changelist, QDir::toNativeSeparators(paths.filesDir), files.changelistSignature(),
                      utcText(claim.expiresAt), claim.firstLine));
    Rollout signedRollout;
    if (parseRollout(claim.otherFields, &signedRollout).isEmpty())
        printOut(QStringLiteral("Rollout: %1").arg(rolloutText(signedRollout, claim.signedAt)));
    return ExitDone;
}

} // namespace

int runRefresh(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Signs the product's current changelist again, with a new time and expiry, writing "
                       "<Product>_Changelist.txt.minisig and nothing else: a signed updater shows no "
                       "prompt for a changelist whose signature has expired. Run it on a schedule well "
                       "inside the expiry (cron, with --password-file), and upload the signature."));
    const ChangelistSigningOptions options;
    options.addTo(&parser);
    const int parsed = parseSubcommand(parser, arguments, ChangelistSigningOptions::usage(),
                                       ChangelistSigningOptions::required());
    if (parsed >= 0)
        return parsed;
    ProductFiles files;
    int days = 0;
    RefreshPaths paths;
    const int unusable = options.read(parser, QStringLiteral("refresh"), &files, &days, &paths);
    if (unusable >= 0)
        return unusable;

    return signChangelistAgain(files, days, paths, std::nullopt);
}

ChangelistSigningOptions::ChangelistSigningOptions()
    : product(QStringLiteral("product"), QStringLiteral("KELVANTIR or BrindleQuarry."), QStringLiteral("PRODUCT")),
      dir(QStringLiteral("dir"), QStringLiteral("The files directory."), QStringLiteral("FILES_DIR")),
      key(QStringLiteral("key"), QStringLiteral("minisign secret key to sign with (one the updater trusts)."),
          QStringLiteral("SECRET_KEY")),
      passwordFile(QStringLiteral("password-file"),
                   QStringLiteral("Read the key's password from the first line of FILE instead of asking on the "
                                  "terminal."),
                   QStringLiteral("FILE")),
      expiresIn(QStringLiteral("expires-in"),
                QStringLiteral("The signature holds for DAYS days (default %1).").arg(defaultChangelistValidityDays),
                QStringLiteral("DAYS"))
{ }

void ChangelistSigningOptions::addTo(QCommandLineParser *parser) const
{
    parser->addOptions({product, dir, key, passwordFile, expiresIn});
}

QString ChangelistSigningOptions::usage()
{
    return QStringLiteral("--product KELVANTIR|BrindleQuarry --dir FILES_DIR --key SECRET_KEY "
                          "[--password-file FILE] [--expires-in DAYS]");
}

QStringList ChangelistSigningOptions::required()
{
    return {QStringLiteral("product"), QStringLiteral("dir"), QStringLiteral("key")};
}

int ChangelistSigningOptions::read(const QCommandLineParser &parser, const QString &subcommand, ProductFiles *files,
                                   int *days, RefreshPaths *paths) const
{
    if (!productFilesFor(parser.value(product), files))
        return usageError(
            subcommand,
            QStringLiteral("--product must be one of %1").arg(productNames().join(QStringLiteral(", "))));
    *days = defaultChangelistValidityDays;
    if (parser.isSet(expiresIn)) {
        const QString badDays = expiresInRefusal(parser.value(expiresIn), days);
        if (!badDays.isEmpty())
            return usageError(subcommand, badDays);
    }
    *paths = {parser.value(key), parser.value(passwordFile), parser.value(dir)};
    return -1;
}

int signChangelistAgain(const ProductFiles &files, int days, const RefreshPaths &paths,
                        const std::optional<Rollout> &rollout)
{
    if (!QFileInfo(paths.filesDir).isDir())
        return refused(QStringLiteral("%1 is not a directory").arg(paths.filesDir));
    ReleaseLock lock(paths.filesDir);
    const QString failure = lock.acquire();
    return failure.isEmpty() ? refreshLocked(files, days, paths, rollout) : refused(failure);
}
