#ifndef SINGLE_RUN_H
#define SINGLE_RUN_H

#include <QString>
#include <memory>

class ProcessLock;

// One run of the updater per user and product: started again while it runs
// (the product and the user both start it), the second run ends at once. The
// lock lies in the user's own cache directory (cache/user_cache.h), which no
// other user may write, so no one else can hold it for them; the system drops
// it when the run ends, however it ends.
struct SingleRun
{
    bool anotherRuns = false;
    QString lockPath;
    // This run's hold, for as long as it lives; empty when another run holds
    // it or there is no private place for it (the run then goes on without).
    std::unique_ptr<ProcessLock> lock;
};

SingleRun claimSingleRun(const QString &productExe);

#endif
