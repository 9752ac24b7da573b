#ifndef CHANGELIST_CLAIM_H
#define CHANGELIST_CLAIM_H

#include "rules/rollout_rules.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A signed changelist: <changelist>.minisig beside it, a prehashed minisign
// signature of the changelist's bytes whose trusted comment states what the
// vendor vouches for, tab-separated as minisign writes its own fields:
//
//   timestamp:1765700000  file:KELVANTIR_Changelist.txt  product:KELVANTIR
//   expires:1765872800  size:5312840  line:3.2.1 [Faster start]  hashed
//
// A signed build shows the prompt only for a changelist whose signature
// verifies with a trusted key and whose claim names this file, this product
// and the first line it read, has not expired, and was not signed before the
// newest claim this user has already accepted for the product: a stale
// mirror, a replayed changelist or the other product's cannot hold an update
// back unseen or be passed off as current.

// An install honours a claim for at most this long after its signing time,
// whatever its "expires:" says, so a halt or any newer claim reaches every
// install within this time whatever older claim is replayed to it; the
// vendor refreshes the signature daily (updater-publish refresh).
constexpr qint64 maxClaimLifetimeSeconds = 2 * 24 * 3600;
// The vendor tool signs for this long unless told otherwise, and no longer.
constexpr int defaultChangelistValidityDays = 2;
constexpr int maxChangelistValidityDays = 2;
// The vendor tool warns when less than this is left: a daily refresh missed.
constexpr qint64 expiryWarningSeconds = 24 * 3600;
// No claim moves the newest signing time an install has seen past its own
// clock plus this margin: a claim dated far ahead (a vendor clock set wrong,
// a leaked key) would otherwise lock every later genuine claim out until then.
constexpr qint64 futureClaimMarginSeconds = 24 * 3600;

struct ChangelistClaim
{
    qint64 signedAt = -1;  // "timestamp:", seconds since 1970 (UTC)
    QString file;          // "file:", the changelist's served name
    QString product;       // "product:"
    qint64 expiresAt = -1; // "expires:", seconds since 1970 (UTC)
    // "size:", the installer's bytes, which its transfer must have; -1: not
    // stated (claims signed before releases wrote it).
    qint64 installerSize = -1;
    QString firstLine; // "line:", the changelist's first line without its end
    // "rollout:", Everyone without one. One that is malformed stays among
    // otherFields as written, and rolloutRefusal says why: nothing is offered
    // under it, and signing the claim again keeps it as it was.
    Rollout rollout;
    QString rolloutRefusal;
    // Fields this version does not read, kept in their order so that signing
    // the claim again (refresh) keeps them.
    QList<QPair<QByteArray, QByteArray>> otherFields;
};

// Sets the claim's rollout, replacing the one it had, readable or not.
void setClaimRollout(ChangelistClaim *claim, const Rollout &rollout);

// The trusted comment for claim, or empty when a field cannot be written in
// it: a tab, line break or other control character in a text, a first line
// of more than maxClaimLineBytes, times that are not after 1970 and in order,
// or a rollout beside a malformed one.
constexpr int maxClaimLineBytes = 2048;
QByteArray changelistTrustedComment(const ChangelistClaim &claim);

// Reads a trusted comment; empty string on success, else why it is no claim
// (a field missing, given twice, or malformed).
QString parseChangelistClaim(const QByteArray &trustedComment, ChangelistClaim *claim);

// What the run knows to check a claim against.
// When an install stops honouring claim: its "expires:", or its signing time
// plus maxClaimLifetimeSeconds when that is earlier.
qint64 claimHonouredUntil(const ChangelistClaim &claim);

// The newest signing time an install keeps after accepting a claim signed at
// signedAt: never past now plus futureClaimMarginSeconds. A kept time past
// that (written before this rule) is taken as that bound too.
qint64 newestSeenBound(qint64 signedAt, qint64 now);

struct ClaimExpectation
{
    QString file;           // the changelist's served name
    QString product;        // the product beside the updater
    QString firstLine;      // the first line of the changelist as read, without its end
    qint64 now = 0;         // seconds since 1970 (UTC)
    qint64 newestSeen = -1; // signedAt of the newest claim accepted before; -1: none
};

// The outcome of a check, and the reason in words for the support log.
struct ClaimCheck
{
    enum class Kind { Accepted, OtherFile, OtherProduct, OtherFirstLine, Expired, OlderThanSeen };
    Kind kind = Kind::Accepted;
    QString reason;

    bool accepted() const { return kind == Kind::Accepted; }
    // A claim that is authentic and meant for this changelist but not
    // current: what a withheld update (a freeze) looks like.
    bool stale() const { return kind == Kind::Expired || kind == Kind::OlderThanSeen; }
};
ClaimCheck checkChangelistClaim(const ChangelistClaim &claim, const ClaimExpectation &expected);

#endif
