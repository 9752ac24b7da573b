#ifndef ROLLOUT_H
#define ROLLOUT_H

#include "rules/rollout_rules.h"

#include <QString>
#include <QStringList>

// updater-publish rollout: sets how far the current release reaches (a share
// of the installs, a ramp over days, a halt, or every install) and signs the
// changelist again. Returns the exit code.
int runRollout(const QStringList &arguments);

// The rollout the options ask for, each empty when not given: --share
// PERCENT, --ramp DAYS (from rampStart, an ISO 8601 UTC time, or now),
// --halt, --everyone. Exactly one of share, ramp, halt and everyone. Why
// not, or an empty string.
struct RolloutOptions
{
    QString share;
    QString rampDays;
    QString rampStart;
    bool halt = false;
    bool everyone = false;
};
QString rolloutOptionsRefusal(const RolloutOptions &options, qint64 now, Rollout *rollout);

#endif
