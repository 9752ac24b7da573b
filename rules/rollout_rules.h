#ifndef ROLLOUT_RULES_H
#define ROLLOUT_RULES_H

#include <QByteArray>
#include <QString>

// A staged rollout, carried in a signed changelist's claim as the field
// "rollout:" (rules/changelist_claim.h), so static hosting serves it and
// nobody on the line can widen it:
//
//   rollout:25                 a share of the installs, 0 to 100 (0: halted)
//   rollout:ramp:1765700000:7  from that time (seconds since 1970, UTC), rising
//                              evenly to every install over that many days
//
// No field: every install. Each install has a random identifier (kept by
// the updater per user); its place in a release's rollout is a hash of the
// identifier and the version, the same at every run and unrelated between
// releases, so a release reaches the same installs first and a halted one
// reaches none.
struct Rollout
{
    enum class Kind { Everyone, Share, Ramp };
    Kind kind = Kind::Everyone;
    int sharePercent = 100; // Share
    qint64 rampStart = 0;   // Ramp
    int rampDays = 0;       // Ramp: 1 to 3650
};

constexpr int maxRampDays = 3650;

inline const QByteArray rolloutFieldName("rollout");

// The rollout the field's value gives; empty string on success, else why it
// is malformed (then nothing is offered: the vendor's limit is not known, and
// no limit is read wider than it was written).
QString parseRollout(const QByteArray &value, Rollout *rollout);

// The field's value for rollout; empty for Everyone (no field).
QByteArray rolloutValue(const Rollout &rollout);

// The share of installs, 0 to 100, the rollout reaches at now.
double rolloutShare(const Rollout &rollout, qint64 now);

// Where an install stands in a release's rollout: 0 (first) to under 100.
double rolloutPosition(const QByteArray &installId, const QString &version);

// Whether an install at position is offered a release whose share is share.
inline bool isInRollout(double position, double share)
{
    return position < share;
}

// For the vendor and the support log: "25 %", "halted (0 %)", "every install",
// "ramp from <date> over 7 days: 40 % now".
QString rolloutText(const Rollout &rollout, qint64 now);

#endif
