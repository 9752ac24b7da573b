#ifndef STALE_RUNS_H
#define STALE_RUNS_H

#include "app/sweep_rules.h"

#include <QString>

// The sweep at a run's start, before its first request: what earlier runs of
// the same user left in the download directory goes. A run killed before its
// end left its whole directory (its lock no longer held); a run that started
// the product left the unpacked installer, removed once it is a day old. The
// newest cut installer transfer among them (app/sweep_rules.h) is moved, as it
// is, into runDirectory to be continued; the others are removed. Nothing else
// is touched: no live run's directory, no other user's, no link's target. It
// stops at limits (what it did not get to waits for a later run) and says
// once, in the log, where it stopped and what it left.
void sweepStaleRuns(const QString &downloadDirectory, const QString &runDirectory,
                    const SweepLimits &limits = SweepLimits());

#endif
