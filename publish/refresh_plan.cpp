#include "publish/refresh_plan.h"

#include "publish/changelist_signing.h"
#include "publish/release_plan.h"
#include "rules/version_rules.h"

QString refreshRefusal(const ProductFiles &files, const RefreshState &state, qint64 now, int days,
                       ChangelistClaim *claim)
{
    if (!state.hasChangelist)
        return QStringLiteral("there is no %1 to sign; a release writes it").arg(files.changelist);
    const QString offered = offeredVersion(state.changelist);
    if (offered.isEmpty() || !unsafeVersionReason(offered).isEmpty())
        return QStringLiteral("the first line of %1, \"%2\", offers no version the updater takes")
            .arg(files.changelist, changelistFirstLine(state.changelist));
    const QString clock = clockRefusal(files, state.signature, now);
    if (!clock.isEmpty())
        return clock;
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
