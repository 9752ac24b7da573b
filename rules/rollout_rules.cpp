/*
 * Parses and writes the changelist's rollout field, works out what share of installs a rollout
 * reaches at a given time, and renders it as text for people. parseRollout accepts a bare percent
 * or "ramp:start:days" and leaves its output untouched on failure, and rolloutValue writes those
 * same forms back. rolloutShare and rolloutPosition meet in isInRollout: an install is offered a
 * release when its hash-derived position lies below the share reached now.
 */
#include "rules/rollout_rules.h"
#include "rules/transfer_rules.h"
#include "rules/utc_text.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace {

// Seconds per day; a ramp's length in days times this gives its span in seconds.
constexpr qint64 day = 24 * 3600;

// A canonical number (no sign, no leading zero) within max.
bool parseWhole(const QByteArray &text, qint64 max, qint64 *value)
{
    *value = canonicalNumber(text);
    // canonicalNumber yields -1 for anything but canonical digits, so the lower bound refuses it:
    // "25" passes with max 100, while "025", "-5" and "101" fail.
    return *value >= 0 && *value <= max;
}

} // namespace

QString parseRollout(const QByteArray &value, Rollout *rollout)
{
    const QList<QByteArray> parts = value.split(':');
    qint64 share = 0;
    qint64 start = 0;
    qint64 days = 0;
    Rollout parsed;
    if (parts.size() == 1 && parseWhole(parts[0], 100, &share)) {
        parsed.kind = Rollout::Kind::Share;
        parsed.sharePercent = int(share);
    } else if (parts.size() == 3 && parts[0] == "ramp"
               && parseWhole(parts[1], Q_INT64_C(999999999999), &start)
               && parseWhole(parts[2], maxRampDays, &days) && days > 0) {
        // "ramp:1765700000:7" splits into three parts; days must lie between 1 and maxRampDays, so
        // a zero-day ramp (which would divide by zero in rolloutShare) is refused.
        parsed.kind = Rollout::Kind::Ramp;
        parsed.rampStart = start;
        parsed.rampDays = int(days);
    } else {
        return QStringLiteral("the changelist's rollout \"%1\" is malformed").arg(QString::fromUtf8(value));
    }
    *rollout = parsed;
    return QString();
}

QByteArray rolloutValue(const Rollout &rollout)
{
    switch (rollout.kind) {
    case Rollout::Kind::Share:
        return QByteArray::number(rollout.sharePercent);
    case Rollout::Kind::Ramp:
        return "ramp:" + QByteArray::number(rollout.rampStart) + ':' + QByteArray::number(rollout.rampDays);
    case Rollout::Kind::Everyone:
        break;
    }
    // Everyone is written as no field at all, so its value is empty.
    return QByteArray();
}

double rolloutShare(const Rollout &rollout, qint64 now)
{
    switch (rollout.kind) {
    case Rollout::Kind::Share:
        return rollout.sharePercent;
    case Rollout::Kind::Ramp: {
        // A ramp that has not begun yet reaches nobody.
        if (now <= rollout.rampStart)
            return 0;
        // For rampDays 7 the span is 604800 s; at 302400 s past the start this gives 50, and past
        // the span it is capped at 100.
        const double share = 100.0 * double(now - rollout.rampStart) / double(rollout.rampDays * day);
        return share >= 100 ? 100 : share;
    }
    case Rollout::Kind::Everyone:
        break;
    }
    return 100;
}

double rolloutPosition(const QByteArray &installId, const QString &version)
{
    // Hashing the id together with the version gives each release its own order, and the same
    // inputs give the same position at every run.
    const QByteArray digest = QCryptographicHash::hash(installId + '\n' + version.toUtf8(),
                                                       QCryptographicHash::Sha256);
    // The first eight bytes of the digest are read as one big-endian integer.
    const quint64 top = qFromBigEndian<quint64>(digest.constData());
    // The top 53 bits: every value a double holds exactly, spread evenly over [0, 100).
    return double(top >> 11) / double(Q_UINT64_C(1) << 53) * 100.0;
}

QString rolloutText(const Rollout &rollout, qint64 now)
{
    switch (rollout.kind) {
    case Rollout::Kind::Share:
        // A zero share is shown as halted, not as "0 %".
        return rollout.sharePercent == 0 ? QStringLiteral("halted (0 %)")
                                         : QStringLiteral("%1 %").arg(rollout.sharePercent);
    case Rollout::Kind::Ramp:
        return QStringLiteral("ramp from %1 over %2 days: %3 % now")
            .arg(utcText(rollout.rampStart))
            .arg(rollout.rampDays)
            .arg(rolloutShare(rollout, now), 0, 'f', 1);
    case Rollout::Kind::Everyone:
        break;
    }
    return QStringLiteral("every install");
}
