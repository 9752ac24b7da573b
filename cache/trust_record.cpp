#include "cache/trust_record.h"
#include "cache/user_cache.h"
#include "rules/changelist_claim.h"
#include "rules/transfer_rules.h"

#include <QDebug>
#include <QList>

namespace TrustRecord {

namespace {

const QByteArray magicLine = "updater trust 1";
constexpr qint64 recordCap = 1024;

QString fileName(const QString &product)
{
    return QStringLiteral("trust-") + product;
}

} // namespace

QByteArray format(const Record &record)
{
    QByteArray text = magicLine + '\n';
    const QList<QPair<QByteArray, qint64>> fields{{"accepted", record.accepted},
                                                  {"accepted-at", record.acceptedAt},
                                                  {"stale-since", record.staleSince},
                                                  {"told", record.told}};
    for (const auto &field : fields) {
        if (field.second >= 0)
            text += field.first + ' ' + QByteArray::number(field.second) + '\n';
    }
    return text;
}

std::optional<Record> parse(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    // The magic line, then lines each ending in a line feed: the text ends in one.
    if (lines.size() < 2 || lines.takeFirst() != magicLine || !lines.last().isEmpty())
        return std::nullopt;
    lines.removeLast();
    Record record;
    for (const QByteArray &line : lines) {
        const int space = line.indexOf(' ');
        const QByteArray name = line.left(space);
        const qint64 value = plainNumber(line.mid(space + 1));
        if (space <= 0 || value < 0)
            return std::nullopt;
        qint64 *slot = name == "accepted" ? &record.accepted
            : name == "accepted-at"       ? &record.acceptedAt
            : name == "stale-since"       ? &record.staleSince
            : name == "told"              ? &record.told
                                          : nullptr;
        if (!slot || *slot >= 0)
            return std::nullopt;
        *slot = value;
    }
    return record;
}

Record afterAccepted(const Record &record, qint64 signedAt, qint64 now)
{
    Record next;
    // Bounded by this clock: a claim dated far ahead must not lock out every
    // genuine one signed after it (rules/changelist_claim.h).
    next.accepted = newestSeenBound(signedAt, now);
    if (record.accepted >= 0)
        next.accepted = qMax(next.accepted, newestSeenBound(record.accepted, now));
    next.acceptedAt = now;
    return next;
}

Record afterStale(const Record &record, qint64 now)
{
    Record next = record;
    if (next.staleSince < 0 || next.staleSince > now)
        next.staleSince = now;
    if (next.told > now)
        next.told = -1;
    return next;
}

bool tellsOfFreeze(const Record &record, qint64 now)
{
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
    const std::optional<QByteArray> text = UserCache::read(fileName(product), recordCap);
    if (!text)
        return Record();
    const std::optional<Record> record = parse(*text);
    if (!record)
        qWarning().noquote() << "The trust record of" << product
                             << "is not in its format: no newer signature than any is asked for";
    return record.value_or(Record());
}

bool store(const QString &product, const Record &record)
{
    return UserCache::write(fileName(product), format(record), recordCap);
}

} // namespace TrustRecord
