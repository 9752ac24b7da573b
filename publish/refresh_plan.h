#ifndef REFRESH_PLAN_H
#define REFRESH_PLAN_H

#include "publish/product_files.h"
#include "rules/changelist_claim.h"
#include "rules/rollout_rules.h"
#include "rules/signature.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// When a product's changelist may be signed again without a release, and
// what the new signature claims.

// The files directory as a refresh finds it, and what this tool signed last.
struct RefreshState
{
    bool hasChangelist = false;
    QByteArray changelist;
    QByteArray signature = {}; // the changelist's signature file as it is; empty when there is none
    // The last claim this tool signed for the product into this directory
    // (the record beside the key); none when it has not signed there yet.
    std::optional<ChangelistClaim> record = std::nullopt;
};

// What the command asks for beyond the product and the days.
struct RefreshOptions
{
    std::optional<Rollout> rollout;   // updater-publish rollout: the rollout to sign
    bool replaceFuture = false;       // --replace-future-signature
    bool acceptOlder = false;         // --accept-older-signature
    bool acceptRolloutChange = false; // --accept-rollout-change
    bool dryRun = false;              // --dry-run: print what would be signed, change nothing
};

// Why the changelist cannot be signed again at now for days, or an empty
// string and the fresh claim. A signature made at a time after now is
// refused whoever made it: a user who saw it refuses an older one (see
// clockRefusal for one from the future).
QString refreshRefusal(const ProductFiles &files, const RefreshState &state, qint64 now, int days,
                       bool replaceFuture, ChangelistClaim *claim);

// Fills in the fields of claim this version does not read, the rollout among
// them, or says why not. They are the current claim's when its signature
// verifies with keys (the signing key's own) and it is this product's, with
// options.rollout set over them; otherwise the claim starts fresh. Refused
// unless the options say otherwise:
// - the served claim, verified, is older than the record (or as old and
//   different): an older signature was put back, and signing it afresh would
//   revive its rollout (--accept-older-signature);
// - without a rollout asked for, one the release has now would be dropped:
//   the served claim does not verify with keys (another key's, the backup's,
//   or no signature) while it, or the record, states for this first line a
//   rollout that does not reach every install (--accept-rollout-change).
QString carriedFieldsRefusal(const ProductFiles &files, const RefreshState &state,
                             const QList<MinisignPublicKey> &keys, const RefreshOptions &options,
                             ChangelistClaim *claim);

#endif
