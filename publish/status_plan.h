#ifndef STATUS_PLAN_H
#define STATUS_PLAN_H

#include "publish/installer_blocks.h"
#include "publish/product_files.h"
#include "publish/verdict.h"
#include "rules/block_index.h"
#include "rules/block_matcher.h"

#include <QString>
#include <QStringList>

#include <vector>

// What updater-publish status concludes about a product in a files directory.

// Why check would not accept the product as the directory holds it, or an
// empty string: it must be installed, and its block index, when there is
// one, must describe the installer (a missing one is only a warning).
QString statusProblem(const Verdict &verdict, const BlockIndexFinding &blocks);

// The release an update to current comes from: the newest version published
// in fileNames (its installer there) that is lower than current in the
// updater's order; empty when there is none.
QString previousRelease(const ProductFiles &files, const QStringList &fileNames, const QString &current);

// The bytes an update fetches from an install of the previous release: the
// block index, then the ranges the updater asks for (plan as the matcher left
// it), or the whole installer when the seed gives no block.
struct UpdateCost
{
    bool fromBlocks = false; // false: the whole installer
    qint64 fetchedBytes = 0;
    qint64 installerBytes = 0;
    double fetchedPercent() const
    {
        return installerBytes > 0 ? 100.0 * double(fetchedBytes) / double(installerBytes) : 0.0;
    }
};
UpdateCost updateCost(const BlockIndex &index, const std::vector<BlockSource> &plan, qint64 reusedBytes,
                      qint64 indexFileBytes);

#endif
