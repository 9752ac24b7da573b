/*
 * Repeats, step by step, how the updater judges one product in a files directory read through a
 * ServerView. checkProduct fetches the listing, checks its size cap and its link to the
 * changelist, and fetches the changelist. With keys given, the changelist's signature and claim
 * must verify; without keys, the claim is only read for display. offerVerdict then checks the
 * version text and the installed version, then that the listing names the installer. It fetches a
 * local copy, verifies its signature and may test the archive. Each step returns at its first
 * failure with a NotOffered or OfferedNotInstalled verdict whose reason is a sentence.
 */
#include "publish/verdict.h"

#include "rules/rollout_rules.h"

#include "rules/transfer_rules.h"
#include "rules/changelist_claim.h"
#include "rules/signature.h"
#include "publish/archive_check.h"
#include "publish/server_view.h"
#include "rules/listing_match.h"
#include "rules/update_names.h"
#include "rules/version_rules.h"

namespace {

// The updater's own words for this speak of "this program"; here the keys
// trusted are those the vendor gave.
bool signedByOneOf(const QList<MinisignPublicKey> &keys, const MinisignSignature &signature)
{
    // Only key ids are compared here; the cryptographic check comes later, in signatureRefusal or
    // verifyDataSignature.
    for (const MinisignPublicKey &key : keys) {
        if (key.keyId == signature.keyId)
            return true;
    }
    return false;
}

const char *const notAmongKeysGiven = "it was made with a key not among the public keys given";

Verdict notOffered(const QString &reason)
{
    // archivePath stays empty, which tells later code that nothing would be installed.
    return {Outcome::NotOffered, QString(), reason, QString()};
}

Verdict notInstalled(const QString &version, const QString &reason)
{
    return {Outcome::OfferedNotInstalled, version, reason, QString()};
}

// The updater stops a listing or changelist download past its cap.
QString oversized(const QString &what, const QByteArray &body, SavedFileKind kind)
{
    // Nothing is returned when the body fits the cap for its kind.
    if (!exceedsSizeCap(sizeCapFor(kind), -1, body.size()))
        return QString();
    return QStringLiteral("%1 is %2 bytes, more than the %3 the updater reads")
        .arg(what)
        .arg(body.size())
        .arg(sizeCapFor(kind));
}

// Whether a signed or an unsigned build offers version over the installed one.
QString installedRefusal(const QString &version, const CheckSettings &settings)
{
    const QString &installed = settings.installedVersion;
    // Without an installed version there is nothing to compare against.
    if (installed.isEmpty())
        return QString();
    // Identical text is refused with the "already" message; offerVerdict then treats it as up to
    // date when compareVersions gives Equal.
    if (version == installed)
        return QStringLiteral("the installed version is already %1").arg(installed);
    // Only with keys given is a lower version refused. Without keys, offering 1.0 over an
    // installed 1.2 passes.
    if (!settings.publicKey.isEmpty() && compareVersions(version, installed) != VersionOrder::Greater)
        return QStringLiteral(
                   "%1 is not greater than the installed %2, and a signed updater offers only a greater "
                   "version")
            .arg(version, installed);
    return QString();
}

QString signatureFailure(ServerView &server, const QString &archivePath, const QString &servedName,
                         const QByteArray &publicKey)
{
    QByteArray signatureText;
    const QString signatureName = servedName + UpdateNames::signatureSuffix;
    QString failure = server.file(signatureName, &signatureText);
    if (!failure.isEmpty())
        return QStringLiteral("no signature %1: %2").arg(signatureName, failure);
    QList<MinisignPublicKey> keys;
    failure = parsePublicKeys(publicKey, &keys);
    if (failure.isEmpty()) {
        MinisignSignature signature;
        failure = parseSignatureFile(signatureText, &signature);
        // The key-id test runs before full verification, so a signature from an unknown key gets
        // this plainer reason.
        if (failure.isEmpty() && !signedByOneOf(keys, signature))
            failure = QLatin1String(notAmongKeysGiven);
        if (failure.isEmpty())
            failure = signatureRefusal(archivePath, servedName, keys, signature);
    }
    // asContinuation lowercases a leading capitalised word so the failure reads on after the
    // colon.
    return failure.isEmpty()
        ? QString()
        : QStringLiteral("the signature does not verify: %1").arg(asContinuation(failure));
}

// As a signed build takes a changelist: its signature verifies with a trusted
// key and claims this file, this product and the first line read, unexpired.
QString changelistTrustFailure(ServerView &server, const ProductFiles &files, const QByteArray &changelist,
                               const CheckSettings &settings, ChangelistClaim *taken)
{
    const QString name = files.changelistSignature();
    QByteArray signatureText;
    QString failure = server.file(name, &signatureText);
    if (!failure.isEmpty())
        return QStringLiteral("no changelist signature %1: %2").arg(name, failure);
    QList<MinisignPublicKey> keys;
    failure = parsePublicKeys(settings.publicKey, &keys);
    MinisignSignature signature;
    // A parse failure here is not kept; the signature text still goes to verifyDataSignature, and
    // only a parsed signature with an unknown key id fails at this point.
    if (failure.isEmpty() && parseSignatureFile(signatureText, &signature).isEmpty()
        && !signedByOneOf(keys, signature))
        failure = QLatin1String(notAmongKeysGiven);
    if (failure.isEmpty())
        failure = verifyDataSignature(changelist, signatureText, keys, files.changelist, &signature);
    ChangelistClaim claim;
    if (failure.isEmpty())
        failure = parseChangelistClaim(signature.trustedComment, &claim);
    if (!failure.isEmpty())
        return QStringLiteral("the changelist's signature %1 does not verify: %2")
            .arg(name, asContinuation(failure));
    ClaimExpectation expected;
    expected.file = files.changelist;
    expected.product = files.product;
    expected.firstLine = changelistFirstLine(changelist);
    expected.now = settings.now;
    // The claim must match this file, this product and the first line read, and must be unexpired
    // at settings.now.
    const ClaimCheck check = checkChangelistClaim(claim, expected);
    if (!check.accepted())
        return check.reason;
    // The updater offers nothing under a rollout it cannot read.
    if (!claim.rolloutRefusal.isEmpty())
        return claim.rolloutRefusal;
    *taken = claim;
    return QString();
}

// What the changelist's signature claims, read without checking it; signedAt
// -1 when there is no claim for this product.
ChangelistClaim unverifiedClaim(ServerView &server, const ProductFiles &files)
{
    QByteArray signatureText;
    MinisignSignature signature;
    ChangelistClaim claim;
    // Any failure, or a claim made for another product, gives a default claim.
    if (!server.file(files.changelistSignature(), &signatureText).isEmpty()
        || !parseSignatureFile(signatureText, &signature).isEmpty()
        || !parseChangelistClaim(signature.trustedComment, &claim).isEmpty()
        || claim.product != files.product)
        return ChangelistClaim();
    return claim;
}

// The steps after the changelist is taken.
Verdict offerVerdict(ServerView &server, const ProductFiles &files, const CheckSettings &settings,
                     const QStringList &lines, const QByteArray &changelist)
{
    const QString firstLine = changelistFirstLine(changelist);
    // A changelist whose first line does not start with a digit offers nothing.
    if (!beginsWithDigit(firstLine))
        return notOffered(
            QStringLiteral("the first line of %1 does not begin with a digit").arg(files.changelist));
    const QString version = versionText(firstLine);
    const QString unsafe = unsafeVersionReason(version);
    if (!unsafe.isEmpty())
        return notOffered(
            QStringLiteral("the updater refuses the version text \"%1\": it %2").arg(version, unsafe));
    // Up to date is no fault of the directory: the rest is checked as for an
    // install that has not updated yet.
    const QString installedAlready = installedRefusal(version, settings);
    // Up to date only when the installed-version check refused and the two versions compare Equal.
    // For example, installed 1.2 and offered 1.2 continue as up to date, while offered 1.1 with
    // keys given stops here.
    const bool upToDate = !installedAlready.isEmpty()
        && compareVersions(version, settings.installedVersion) == VersionOrder::Equal;
    if (!installedAlready.isEmpty() && !upToDate)
        return notOffered(installedAlready);
    QString failure;

    const QString base = files.installerBase(version);
    bool named = false;
    // Every listing line is scanned; one line naming the installer base is enough.
    for (const QString &line : lines)
        named = named || isInstallerLine(line, base);
    if (!named)
        return notInstalled(version, QStringLiteral("the listing does not name %1").arg(base));
    const QString servedName = files.installerName(version);
    QString archivePath;
    // The installer is fetched before its signature is read, since the signature is checked
    // against this local copy.
    failure = server.localCopy(servedName, &archivePath);
    if (!failure.isEmpty())
        return notInstalled(version, QStringLiteral("the installer could not be fetched: %1").arg(failure));
    if (!settings.publicKey.isEmpty()) {
        failure = signatureFailure(server, archivePath, servedName, settings.publicKey);
        if (!failure.isEmpty())
            return notInstalled(version, failure);
    }
    // The archive is unpacked when an archiver is set and either keys were given or the installer
    // was not downloaded. A downloaded installer that no key verified is not unpacked.
    const bool tested = !settings.archiver.isEmpty()
        && (!settings.publicKey.isEmpty() || !settings.downloaded);
    if (tested)
        failure = archiveRefusal(settings.archiver, archivePath, files.exe);
    if (!failure.isEmpty())
        return notInstalled(version, failure);
    // For UpToDate, reason holds the installedRefusal text, which verdictText shows.
    Verdict installed{upToDate ? Outcome::UpToDate : Outcome::Installed, version, installedAlready,
                      archivePath};
    installed.archiveTested = tested;
    return installed;
}

} // namespace

// Lowercases only a first word with one capital followed by lowercase letters. For example, "The
// key is wrong" becomes "the key is wrong", while "URL refused" stays unchanged.
QString asContinuation(const QString &sentence)
{
    const QString firstWord = sentence.section(QLatin1Char(' '), 0, 0);
    if (firstWord.isEmpty() || !firstWord.front().isUpper())
        return sentence;
    for (const QChar c : firstWord.mid(1)) {
        if (!c.isLower())
            return sentence;
    }
    return sentence.front().toLower() + sentence.mid(1);
}

// Each line keeps its trailing newline, and a last line without one is still included. For
// example, "a\nb" gives "a\n" and "b"; an empty listing gives no lines.
QStringList listingLines(const QByteArray &listing)
{
    QStringList lines;
    int at = 0;
    while (at < listing.size()) {
        int end = listing.indexOf('\n', at);
        end = end < 0 ? listing.size() : end + 1;
        lines << QString::fromUtf8(listing.mid(at, end - at));
        at = end;
    }
    return lines;
}

Verdict checkProduct(ServerView &server, const ProductFiles &files, const CheckSettings &settings)
{
    QByteArray listing;
    QString failure = server.listing(&listing);
    // A listing that fails to fetch or exceeds its cap ends the check before any other file is
    // read.
    if (!failure.isEmpty())
        return notOffered(QStringLiteral("the listing could not be fetched: %1").arg(failure));
    failure = oversized(QStringLiteral("the listing"), listing, SavedFileKind::Listing);
    if (!failure.isEmpty())
        return notOffered(failure);
    const QStringList lines = listingLines(listing);
    bool linked = false;
    for (const QString &line : lines)
        linked = linked || isChangelistLine(line, files.changelist);
    if (!linked)
        return notOffered(QStringLiteral("the listing has no link whose text is %1").arg(files.changelist));

    QByteArray changelist;
    failure = server.file(files.changelist, &changelist);
    if (!failure.isEmpty())
        return notOffered(QStringLiteral("the changelist could not be fetched: %1").arg(failure));
    failure = oversized(files.changelist, changelist, SavedFileKind::Changelist);
    if (!failure.isEmpty())
        return notOffered(failure);
    ChangelistClaim claim;
    // With keys, an unverified changelist means nothing is offered. Without keys, the claim is
    // read only so it can be reported.
    if (!settings.publicKey.isEmpty()) {
        failure = changelistTrustFailure(server, files, changelist, settings, &claim);
        if (!failure.isEmpty())
            return notOffered(failure);
    } else {
        claim = unverifiedClaim(server, files);
    }
    Verdict verdict = offerVerdict(server, files, settings, lines, changelist);
    // The claim and rollout are attached even when offerVerdict refused the offer.
    verdict.claim = claim;
    verdict.signaturesChecked = !settings.publicKey.isEmpty();
    verdict.rollout = claim.rollout;
    return verdict;
}

QString verdictText(const ProductFiles &files, const Verdict &verdict)
{
    switch (verdict.outcome) {
    case Outcome::Installed:
        if (verdict.signaturesChecked)
            return QStringLiteral("%1: offers %2, which the updater would install")
                .arg(files.product, verdict.version);
        return QStringLiteral("%1: offers %2, which the updater would install (signatures not checked: no "
                              "--public-key given%3)")
            .arg(files.product, verdict.version,
                 verdict.archiveTested
                     ? QString()
                     : QStringLiteral("; the installer was not unpacked, as nothing verified it"));
    case Outcome::UpToDate:
        return QStringLiteral("%1: up to date: %2, and an install of an older version would install it")
            .arg(files.product, verdict.reason);
    case Outcome::OfferedNotInstalled:
        return QStringLiteral("%1: offers %2, but the updater would not install it: %3")
            .arg(files.product, verdict.version, verdict.reason);
    case Outcome::NotOffered:
        break;
    }
    // NotOffered breaks out of the switch and reaches this line.
    return QStringLiteral("%1: nothing offered: %2").arg(files.product, verdict.reason);
}
