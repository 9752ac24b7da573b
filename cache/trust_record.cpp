/*
 * Keeps each product's trust record as a small text record in the user cache, under the "trust-"
 * prefix and capped at 1024 bytes. format writes only the fields that are set, and parse rebuilds
 * a Record whose fields start at -1, refusing the whole text on anything unexpected. The after*
 * functions and tellsOfFreeze are pure: they take the old record and the current time, and a
 * caller must store the result for it to last. load falls back to an empty record, so a missing or
 * unusable file means no replay bound.
 */
#include "cache/trust_record.h"
#include "cache/user_cache.h"
#include "rules/changelist_claim.h"
#include "rules/small_record.h"

#include <QDebug>
#include <QList>

namespace TrustRecord {

namespace {

const QByteArray magicLine = "updater trust 1";
const UserCache::ProductFile file{QStringLiteral("trust-"), 1024};

} // namespace

QByteArray format(const Record &record)
{
    SmallRecord::Fields fields;
    for (const auto &field : QList<QPair<QByteArray, qint64>>{{"accepted", record.accepted},
                                                              {"accepted-at", record.acceptedAt},
                                                              {"stale-since", record.staleSince},
                                                              {"told", record.told}}) {
        // A negative value means "none", so that field is left out; {accepted 1765700000, the rest
        // -1} formats as the header line plus a single "accepted" line.
        if (field.second >= 0)
            fields.append({field.first, SmallRecord::numberText(field.second)});
    }
    return SmallRecord::format(magicLine, fields);
}

std::optional<Record> parse(const QByteArray &text)
{
    const std::optional<SmallRecord::Fields> fields = SmallRecord::parse(text, magicLine);
    if (!fields)
        return std::nullopt;
    Record record;
    for (const auto &field : *fields) {
        const QByteArray &name = field.first;
        const qint64 value = SmallRecord::numberValue(field.second);
        qint64 *slot = name == "accepted" ? &record.accepted
            : name == "accepted-at"       ? &record.acceptedAt
            : name == "stale-since"       ? &record.staleSince
            : name == "told"              ? &record.told
                                          : nullptr;
        // Every slot starts at -1, so a slot already at 0 or more marks a repeated name; an
        // unknown name, a repeat or a negative value makes the whole text unusable.
        if (!slot || *slot >= 0 || value < 0)
            return std::nullopt;
        *slot = value;
    }
    return record;
}

Record afterAccepted(const Record &record, qint64 signedAt, qint64 now)
{
    // Starting from an empty record clears staleSince and told: an acceptance ends the stale
    // spell.
    Record next;
    // Bounded by this clock: a claim dated far ahead must not lock out every
    // genuine one signed after it (rules/changelist_claim.h).
    next.accepted = newestSeenBound(signedAt, now);
    // Takes the larger of the two bounded times, so an older claim never lowers the kept time, and
    // an earlier record's time is bounded by this clock too.
    if (record.accepted >= 0)
        next.accepted = qMax(next.accepted, newestSeenBound(record.accepted, now));
    next.acceptedAt = now;
    return next;
}

Record afterStale(const Record &record, qint64 now)
{
    Record next = record;
    // Only the first refusal of a spell sets staleSince; a start after now (staleSince 1766300000,
    // now 1766000000) restarts the spell at now.
    if (next.staleSince < 0 || next.staleSince > now)
        next.staleSince = now;
    if (next.told > now)
        next.told = -1;
    return next;
}

bool tellsOfFreeze(const Record &record, qint64 now)
{
    // With staleSince 1766300000 and told -1, this first holds at now 1766904800; after afterTold
    // at that time, it holds again from 1767509600.
    return record.staleSince >= 0 && record.staleSince <= now
        && now - record.staleSince >= freezeNoticeSeconds
        && (record.told < 0 || record.told > now || now - record.told >= freezeNoticeSeconds);
}

Record afterTold(const Record &record, qint64 now)
{
    Record next = record;
    next.told = now;
    return next;
}

Record load(const QString &product)
{
    const std::optional<QByteArray> text = file.read(product);
    if (!text)
        return Record();
    const std::optional<Record> record = parse(*text);
    if (!record)
        qWarning().noquote() << "The trust record of" << product
                             << "is not in its format: no newer signature than any is asked for";
    // An unparsable file gives the same empty record as a missing one.
    return record.value_or(Record());
}

bool store(const QString &product, const Record &record)
{
    return file.write(product, format(record));
}

} // namespace TrustRecord
