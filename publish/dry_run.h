#ifndef DRY_RUN_H
#define DRY_RUN_H

#include "publish/staged_writes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// --dry-run of release, prune, refresh and rollout: the run goes as far as
// staging its writes (StagedWrites in its dry mode) and prints them instead.

// The claim a run would sign, and where it would keep its record.
struct DryRunClaim
{
    QByteArray trustedComment; // empty: nothing signed
    QString recordPath;
};

// The lines printed: each change in the order a run makes it, the claim
// signed and its record, and last that nothing was changed in dir.
QStringList dryRunLines(const QString &dir, const std::vector<PlannedChange> &changes,
                        const DryRunClaim &claim);

// Prints them, or refuses with failure when the run would have: the exit code.
int finishDryRun(const StagedWrites &writes, const QString &failure, const QString &dir,
                 const DryRunClaim &claim = {});

#endif
