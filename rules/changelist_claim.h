#ifndef CHANGELIST_CLAIM_H
#define CHANGELIST_CLAIM_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A signed changelist: <changelist>.minisig beside it, a prehashed minisign
// signature of the changelist's bytes whose trusted comment states what the
// vendor vouches for, tab-separated as minisign writes its own fields:
//
//   timestamp:1765700000  file:KELVANTIR_Changelist.txt  product:KELVANTIR
//   expires:1768292000  line:3.2.1 [Faster start]  hashed
//
// A signed build shows the prompt only for a changelist whose signature
// verifies with a trusted key and whose claim names this file, this product
// and the first line it read, has not expired, and was not signed before the
// newest claim this user has already accepted for the product: a stale
// mirror, a replayed changelist or the other product's cannot hold an update
// back unseen or be passed off as current.

// The vendor tool signs for this long unless told otherwise.
constexpr int defaultChangelistValidityDays = 30;
// The vendor tool warns when less than this is left.
constexpr qint64 expiryWarningSeconds = 7 * 24 * 3600;

struct ChangelistClaim
{
    qint64 signedAt = -1;  // "timestamp:", seconds since 1970 (UTC)
    QString file;          // "file:", the changelist's served name
    QString product;       // "product:"
    qint64 expiresAt = -1; // "expires:", seconds since 1970 (UTC)
    QString firstLine;     // "line:", the changelist's first line without its end
    // Fields this version does not read, kept in their order so that signing
    // the claim again (refresh) keeps them.
    QList<QPair<QByteArray, QByteArray>> otherFields;
};

// The trusted comment for claim, or empty when a field cannot be written in
// it: a tab, line break or other control character in a text, a first line
// of more than maxClaimLineBytes, or times that are not after 1970 and in order.
constexpr int maxClaimLineBytes = 2048;
QByteArray changelistTrustedComment(const ChangelistClaim &claim);

// Reads a trusted comment; empty string on success, else why it is no claim
// (a field missing, given twice, or malformed).
QString parseChangelistClaim(const QByteArray &trustedComment, ChangelistClaim *claim);

// What the run knows to check a claim against.
struct ClaimExpectation
{
    QString file;        // the changelist's served name
    QString product;     // the product beside the updater
    QString firstLine;   // the first line of the changelist as read, without its end
    qint64 now = 0;      // seconds since 1970 (UTC)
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
