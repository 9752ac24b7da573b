#ifndef CHANGELIST_SIGNING_H
#define CHANGELIST_SIGNING_H

#include "publish/product_files.h"
#include "rules/changelist_claim.h"

#include <QByteArray>
#include <QString>

// The vendor's side of a signed changelist (rules/changelist_claim.h): what a
// release vouches for, and how check tells how long it holds.

// Reads --expires-in's value: whole days, at least one and at most
// maxChangelistValidityDays. Why not, or an empty string.
QString expiresInRefusal(const QString &value, int *days);

// The claim for changelist, signed at now and valid for days: this file, this
// product and the first line as the updater reads it. Why the signature
// cannot state it (a control character or an overlong first line), or an
// empty string.
QString changelistClaimRefusal(const ProductFiles &files, const QByteArray &changelist, qint64 now, int days,
                               ChangelistClaim *claim);

// Why no changelist signature may be made at now: the current one
// (signatureText, verified or not) claims a later time, and a user who saw it
// refuses an older one. One dated more than futureClaimMarginSeconds ahead
// (a clock set wrong when it was made, or a leaked key) is replaced when
// replaceFuture says so (--replace-future-signature): installs keep no signing
// time past their clock plus that margin. An empty string otherwise.
QString clockRefusal(const ProductFiles &files, const QByteArray &signatureText, qint64 now,
                     bool replaceFuture);

// "the changelist's signature expires in ...; run updater-publish refresh"
// when installs honour claim for less than expiryWarningSeconds more, else an
// empty string.
QString expiryWarning(const ChangelistClaim &claim, qint64 now);

#endif
