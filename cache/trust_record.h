#ifndef TRUST_RECORD_H
#define TRUST_RECORD_H

#include <QByteArray>
#include <QString>
#include <optional>

// What a signed build remembers of a product's signed changelists, in the
// user cache (cache/user_cache.h), one file per product ("trust-<product>"):
//
//   updater trust 1
//   accepted 1765700000        signing time of the newest changelist accepted
//   accepted-at 1765703600     when this user's run accepted it
//   stale-since 1766300000     first refusal of a stale one since (optional)
//   told 1766900000            when the user was last told of it (optional)
//
// A changelist signed before "accepted" is a replay and is refused. Runs
// that meet only expired or replayed changelists for a week tell the user
// once, then once a week while it lasts: a withheld update must not stay
// unseen, and a user must not be told at every start. All times are seconds
// since 1970 (UTC); -1: none.
namespace TrustRecord {

struct Record
{
    qint64 accepted = -1;
    qint64 acceptedAt = -1;
    qint64 staleSince = -1;
    qint64 told = -1;
};

constexpr qint64 freezeNoticeSeconds = 7 * 24 * 3600;

QByteArray format(const Record &record);
std::optional<Record> parse(const QByteArray &text);

// The record after a run accepted a changelist signed at signedAt: the stale
// spell, if any, is over; the newest signing time kept is never past now plus
// a day (newestSeenBound), whatever the claim or an earlier record says.
Record afterAccepted(const Record &record, qint64 signedAt, qint64 now);

// The record after a run refused a stale changelist (expired or replayed).
Record afterStale(const Record &record, qint64 now);

// Whether a run that refused a stale changelist tells the user: the spell
// has lasted freezeNoticeSeconds and they were not told within as long. A
// clock set back (a time after now) starts both over rather than silencing
// the notice for good.
bool tellsOfFreeze(const Record &record, qint64 now);

// The record after the user was told.
Record afterTold(const Record &record, qint64 now);

// The product's record, or an empty one (none kept, or unusable).
Record load(const QString &product);
// False when it could not be kept (no cache): the run goes on.
bool store(const QString &product, const Record &record);

} // namespace TrustRecord

#endif
