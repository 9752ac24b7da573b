/*
 * Decides whether a product's changelist may be signed again without a release, and builds the
 * claim the new signature makes. refreshRefusal checks the directory in a fixed order: a
 * changelist exists, its first line offers a version the updater takes, and the served signature's
 * clock allows it. It then has changelistClaimRefusal fill in the fresh claim.
 * carriedFieldsRefusal runs on that claim afterwards and reads its signedAt and firstLine, so both
 * must already be set. It copies the fields the served signature vouches for, or starts them
 * fresh, and refuses when an older signature was put back or a rollout would be dropped unnoticed.
 */
#include "publish/refresh_plan.h"

#include "publish/changelist_signing.h"
#include "publish/release_plan.h"
#include "rules/version_rules.h"
#include "rules/utc_text.h"

namespace {

// Raw bytes of the first other field named rolloutFieldName, or an empty array when there is none;
// used only to quote a rollout that could not be read.
QByteArray rolloutField(const ChangelistClaim &claim)
{
    for (const auto &field : claim.otherFields) {
        if (field.first == rolloutFieldName)
            return field.second;
    }
    return QByteArray();
}

// Its rollout reaches every install from now on (none, 100 %, a ramp done):
// nothing to drop.
bool reachesEveryone(const ChangelistClaim &claim, qint64 now)
{
    // A claim whose rollout was refused as unreadable never counts as reaching everyone, whatever
    // its parsed rollout gives.
    return claim.rolloutRefusal.isEmpty() && rolloutShare(claim.rollout, now) >= 100;
}

// Wording for messages: the raw field in quotes when it could not be parsed, else the rollout as
// rolloutText describes it at now.
QString rolloutWords(const ChangelistClaim &claim, qint64 now)
{
    if (!claim.rolloutRefusal.isEmpty())
        return QStringLiteral("unreadable \"%1\"").arg(QString::fromUtf8(rolloutField(claim)));
    return rolloutText(claim.rollout, now);
}

// The served signature's claim for this product, verified with keys or not.
bool servedClaim(const ProductFiles &files, const RefreshState &state, const QList<MinisignPublicKey> &keys,
                 ChangelistClaim *claim, bool *verified)
{
    // Filled by verification when it succeeds, and otherwise by a plain parse, so an unverified
    // claim can still be read and compared.
    MinisignSignature signature;
    // The signature covers the changelist's bytes and names its file: only
    // the product is left to compare.
    *verified = verifyDataSignature(state.changelist, state.signature, keys, files.changelist, &signature)
                    .isEmpty();
    // False only when the signature cannot even be parsed; an unverified but readable one goes on
    // with verified left false.
    if (!*verified && !parseSignatureFile(state.signature, &signature).isEmpty())
        return false;
    // Even a verified claim counts only when it names this product and this changelist file.
    return parseChangelistClaim(signature.trustedComment, claim).isEmpty() && claim->product == files.product
        && claim->file == files.changelist;
}

} // namespace

// Checks in order and returns the first refusal; claim is filled only by the last step, so it is
// complete only when the result is empty.
QString refreshRefusal(const ProductFiles &files, const RefreshState &state, qint64 now, int days,
                       bool replaceFuture, ChangelistClaim *claim)
{
    if (!state.hasChangelist)
        return QStringLiteral("there is no %1 to sign; a release writes it").arg(files.changelist);
    // Refused when no version can be read from the first line, and also when unsafeVersionReason
    // gives a reason for the one that can.
    const QString offered = offeredVersion(state.changelist);
    if (offered.isEmpty() || !unsafeVersionReason(offered).isEmpty())
        return QStringLiteral("the first line of %1, \"%2\", offers no version the updater takes")
            .arg(files.changelist, changelistFirstLine(state.changelist));
    // The served signature's time is checked before any claim is built; replaceFuture is passed
    // through to clockRefusal.
    const QString clock = clockRefusal(files, state.signature, now, replaceFuture);
    if (!clock.isEmpty())
        return clock;
    return changelistClaimRefusal(files, state.changelist, now, days, claim);
}

QString carriedFieldsRefusal(const ProductFiles &files, const RefreshState &state,
                             const QList<MinisignPublicKey> &keys, const RefreshOptions &options,
                             ChangelistClaim *claim)
{
    // found: the served claim is readable and is this product's; vouched: it also verifies with
    // keys. Only a vouched claim passes on its fields.
    ChangelistClaim served;
    bool verified = false;
    const bool found = servedClaim(files, state, keys, &served, &verified);
    const bool vouched = found && verified;
    const std::optional<ChangelistClaim> &record = state.record;
    // Checked only against a vouched claim and an existing record. For example, served signed at
    // 100 and record at 200 is refused; both at 200 with different trusted comments is refused as
    // well, since that is a different signature from the same second. Rollouts in the message are
    // worded at the new signing time.
    if (vouched && record && !options.acceptOlder
        && (served.signedAt < record->signedAt
            || (served.signedAt == record->signedAt
                && changelistTrustedComment(served) != changelistTrustedComment(*record))))
        return QStringLiteral("the served %1 (signed %2, rollout: %3) is older than the last one this tool "
                              "signed for %4 "
                              "into this directory (signed %5, rollout: %6): an older signature was put "
                              "back, and signing "
                              "it again would revive what it says; put the newest signature back, or pass "
                              "--accept-older-signature to go on from the served one")
            .arg(files.changelistSignature(), utcText(served.signedAt), rolloutWords(served, claim->signedAt),
                 files.product, utcText(record->signedAt), rolloutWords(*record, claim->signedAt));

    // Without a vouched claim every carried field starts fresh: no other fields, installerSize -1,
    // the default Rollout and no rollout refusal.
    claim->otherFields = vouched ? served.otherFields : decltype(claim->otherFields)();
    // The signature covers the changelist, so a vouched size is still this release's installer's.
    claim->installerSize = vouched ? served.installerSize : -1;
    claim->rollout = vouched ? served.rollout : Rollout();
    claim->rolloutRefusal = vouched ? served.rolloutRefusal : QString();
    // A rollout that was asked for is set over whatever was carried, and the check for a dropped
    // rollout is skipped.
    if (options.rollout) {
        setClaimRollout(claim, *options.rollout);
        return QString();
    }
    // A vouched claim has just passed its rollout on, so nothing is dropped;
    // --accept-rollout-change allows the drop.
    if (vouched || options.acceptRolloutChange)
        return QString();
    // A rollout stated for another first line was another release's.
    const QList<QPair<const ChangelistClaim *, QString>> statements{
        {found ? &served : nullptr, QStringLiteral("as the served signature states it")},
        {record ? &*record : nullptr, QStringLiteral("as this tool last signed it")}};
    for (const auto &statement : statements) {
        const ChangelistClaim *current = statement.first;
        if (!current || current->firstLine != claim->firstLine || reachesEveryone(*current, claim->signedAt))
            continue;
        return QStringLiteral(
                   "the served %1 does not verify with this key (another key's, such as the backup's, or "
                   "none), "
                   "so the release's rollout (%2, %3) would be dropped and the release offered to every "
                   "install; state it again with updater-publish rollout (e.g. --halt or --share), or pass "
                   "--accept-rollout-change to drop it")
            .arg(files.changelistSignature(), rolloutWords(*current, claim->signedAt), statement.second);
    }
    // Neither statement would lose a rollout that still holds back installs.
    return QString();
}
