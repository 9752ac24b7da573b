/*
 * Checks the vendor's inputs to a changelist signature: the validity in days, the claim built from
 * the changelist, the clock against the current signature, and how soon the claim stops being
 * honoured. Each Refusal function returns a reason or an empty string. expiresInRefusal and
 * changelistClaimRefusal write their result through the pointer only when the reason is empty.
 * expiryWarning returns text only when the end is near.
 */
#include "publish/changelist_signing.h"

#include "publish/command_line.h"
#include "rules/version_rules.h"
#include "rules/signature.h"
#include "rules/utc_text.h"

#include <limits>

namespace {

constexpr qint64 secondsPerDay = 24 * 3600;

} // namespace

QString expiresInRefusal(const QString &value, int *days)
{
    int count = 0;
    // Any text that is not a whole number from 1 to the int maximum is refused here; the upper
    // bound, maxChangelistValidityDays, is checked next so it can give its own reason.
    if (!optionNumber(value, 1, std::numeric_limits<int>::max(), &count))
        return QStringLiteral("--expires-in must be a whole number of days, at least 1, not \"%1\"")
            .arg(value);
    if (count > maxChangelistValidityDays)
        return QStringLiteral("--expires-in may be at most %1 days, not %2: installs honour a changelist's "
                              "signature for at most %1 days after it is made, whatever it claims; run "
                              "updater-publish refresh daily instead")
            .arg(maxChangelistValidityDays)
            .arg(count);
    *days = count;
    return QString();
}

QString changelistClaimRefusal(const ProductFiles &files, const QByteArray &changelist, qint64 now, int days,
                               ChangelistClaim *claim)
{
    ChangelistClaim made;
    made.signedAt = now;
    made.file = files.changelist;
    made.product = files.product;
    // secondsPerDay is 64-bit, so the product is too: 7 days gives now + 604800.
    made.expiresAt = now + days * secondsPerDay;
    made.firstLine = changelistFirstLine(changelist);
    // The claim is built first because the messages use its first line, but *claim is written only
    // when every check passes.
    if (now <= 0)
        return QStringLiteral("the clock is not set (it says %1)").arg(utcText(now));
    if (changelistTrustedComment(made).isEmpty())
        return QStringLiteral(
                   "the changelist's signature cannot state its first line \"%1\": a tab or another "
                   "control character, or more than %2 bytes")
            .arg(made.firstLine)
            .arg(maxClaimLineBytes);
    *claim = made;
    return QString();
}

QString clockRefusal(const ProductFiles &files, const QByteArray &signatureText, qint64 now,
                     bool replaceFuture)
{
    MinisignSignature signature;
    ChangelistClaim current;
    // Nothing is refused when there is no signature, when the signature or its claim cannot be
    // parsed, or when the clock is at or past the signing time.
    if (signatureText.isEmpty() || !parseSignatureFile(signatureText, &signature).isEmpty()
        || !parseChangelistClaim(signature.trustedComment, &current).isEmpty() || now >= current.signedAt)
        return QString();
    if (current.signedAt - now > futureClaimMarginSeconds) {
        if (replaceFuture)
            return QString();
        return QStringLiteral(
                   "the current %1 is dated %2, more than a day after the clock (%3): a signature from the "
                   "future, made on a machine whose clock was set wrong or with a leaked key; if this clock "
                   "is right, sign anyway with --replace-future-signature (installs that took it accept the "
                   "new one within a day), and if the key may have leaked, sign with the backup key and "
                   "rotate the keys")
            .arg(files.changelistSignature(), utcText(current.signedAt), utcText(now));
    }
    // replaceFuture does not apply within the margin: a signing time slightly later than the clock
    // is refused either way.
    return QStringLiteral("the clock says %1, before the current %2 was signed (%3), and users who saw that "
                          "signature refuse an older one; set the clock right (or remove %2 if it is not "
                          "the vendor's)")
        .arg(utcText(now), files.changelistSignature(), utcText(current.signedAt));
}

QString expiryWarning(const ChangelistClaim &claim, qint64 now)
{
    // left counts from now to the end that claimHonouredUntil gives, not to the claim's own
    // expiresAt.
    const qint64 left = claimHonouredUntil(claim) - now;
    if (left >= expiryWarningSeconds)
        return QString();
    // Days round down, and hours are at least 1: 90000 seconds left reads "1 day", 7200 reads "2
    // hours" and 1800 reads "1 hour".
    const qint64 days = left / secondsPerDay;
    const qint64 hours = qMax<qint64>(1, left / 3600);
    const QString span = days >= 1
        ? QStringLiteral("%1 day%2").arg(days).arg(QLatin1String(days == 1 ? "" : "s"))
        : QStringLiteral("%1 hour%2").arg(hours).arg(QLatin1String(hours == 1 ? "" : "s"));
    return QStringLiteral("the changelist's signature expires in %1; run updater-publish refresh").arg(span);
}
