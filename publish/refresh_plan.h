#ifndef REFRESH_PLAN_H
#define REFRESH_PLAN_H

#include "publish/product_files.h"
#include "rules/changelist_claim.h"
#include "rules/signature.h"

#include <QByteArray>
#include <QList>
#include <QString>

// When a product's changelist may be signed again without a release, and
// what the new signature claims.

// The files directory as a refresh finds it.
struct RefreshState
{
    bool hasChangelist = false;
    QByteArray changelist;
    QByteArray signature; // the changelist's signature file as it is; empty when there is none
};

// Why the changelist cannot be signed again at now for days, or an empty
// string and the fresh claim. A signature made at a time after now is
// refused whoever made it: a user who saw it refuses an older one.
QString refreshRefusal(const ProductFiles &files, const RefreshState &state, qint64 now, int days,
                       ChangelistClaim *claim);

// The fields of the current claim this version does not read go into claim
// when its signature verifies with keys (the signing key's own) and it is this
// product's; otherwise the claim starts fresh.
void keepVouchedFields(const ProductFiles &files, const RefreshState &state,
                       const QList<MinisignPublicKey> &keys, ChangelistClaim *claim);

#endif
