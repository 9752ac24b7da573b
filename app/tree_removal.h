#ifndef TREE_REMOVAL_H
#define TREE_REMOVAL_H

#include "app/sweep_rules.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

// What one sweep may still spend (app/sweep_rules.h): its clock starts with it.
class SweepBudget
{
public:
    explicit SweepBudget(const SweepLimits &limits);

    // Counts one item; false (and nothing counted) when its limit or the time is reached.
    bool take(SweepItem item);
    // The first limit that refused an item; None while none has.
    SweepLimit reached() const { return stoppedBy; }
    SweepCounts counts() const;
    const SweepLimits &limits() const { return bounds; }

private:
    SweepLimits bounds;
    SweepCounts spent;
    SweepLimit stoppedBy = SweepLimit::None;
    QElapsedTimer clock;
};

// Removes everything in directory but the top-level entries named in spared,
// and leaves directory itself. It never works more than two levels down: a
// directory met one level down is first moved up to the top under a fresh
// name, so a tree of any depth, even one deeper than the longest path the
// system takes, goes with paths as short as its first two levels. A link (or
// a Windows junction) is removed itself and never followed, nor are its
// target's permissions changed. What cannot be removed (a file still in use)
// stays and the rest goes. Each entry removed or moved costs one Entry of
// budget, when there is one. False when something stayed or the budget ran out.
bool removeContents(const QString &directory, const QStringList &spared, SweepBudget *budget);

#endif
