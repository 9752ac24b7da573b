#include "publish/refresh_plan.h"

#include "publish/changelist_signing.h"
#include "publish/first_line.h"
#include "publish/release_plan.h"
#include "rules/version_rules.h"

namespace {

// The claim in a signature file, verified or not; false when it holds none.
bool currentClaim(const QByteArray &signatureText, ChangelistClaim *claim)
{
    MinisignSignature signature;
    return !signatureText.isEmpty() && parseSignatureFile(signatureText, &signature).isEmpty()
        && parseChangelistClaim(signature.trustedComment, claim).isEmpty();
}

} // namespace

QString refreshRefusal(const ProductFiles &files, const RefreshState &state, qint64 now, int days,
                       ChangelistClaim *claim)
{
    if (!state.hasChangelist)
        return QStringLiteral("there is no %1 to sign; a release writes it").arg(files.changelist);
    const QString offered = offeredVersion(state.changelist);
    if (offered.isEmpty() || !unsafeVersionReason(offered).isEmpty())
        return QStringLiteral("the first line of %1, \"%2\", offers no version the updater takes")
            .arg(files.changelist, changelistFirstLine(state.changelist));
    ChangelistClaim current;
    if (currentClaim(state.signature, &current) && now < current.signedAt)
        return QStringLiteral("the clock says %1, before the current %2 was signed (%3), and users who saw "
                              "that signature refuse an older one; set the clock right (or remove %2 if "
                              "it is not the vendor's)")
            .arg(utcText(now), files.changelistSignature(), utcText(current.signedAt));
    return changelistClaimRefusal(files, state.changelist, now, days, claim);
}

void keepVouchedFields(const ProductFiles &files, const RefreshState &state,
                       const QList<MinisignPublicKey> &keys, ChangelistClaim *claim)
{
    MinisignSignature signature;
    ChangelistClaim current;
    // The signature covers the changelist's bytes and names its file: only
    // the product is left to compare.
    if (verifyDataSignature(state.changelist, state.signature, keys, files.changelist, &signature).isEmpty()
        && parseChangelistClaim(signature.trustedComment, &current).isEmpty()
        && current.product == files.product)
        claim->otherFields = current.otherFields;
}
