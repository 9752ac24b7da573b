/*
 * Derives what status concludes from check's results. statusProblem turns a verdict and its
 * block-index finding into the reason check refuses, and previousRelease picks the release an
 * update starts from. updateCost totals the bytes that update fetches, using the plan the block
 * matcher left.
 */
#include "publish/status_plan.h"

#include "publish/prune_plan.h"
#include "rules/block_rules.h"
#include "rules/fetch_ranges.h"
#include "rules/version_rules.h"

QString statusProblem(const Verdict &verdict, const BlockIndexFinding &blocks)
{
    switch (verdict.outcome) {
    case Outcome::NotOffered:
        return QStringLiteral("nothing offered: %1").arg(verdict.reason);
    case Outcome::OfferedNotInstalled:
        return QStringLiteral("offers %1, but the updater would not install it: %2")
            .arg(verdict.version, verdict.reason);
    case Outcome::Installed:
    case Outcome::UpToDate:
        break;
    }
    // This is reached only for Installed and UpToDate outcomes. A wrong index makes the product
    // inconsistent, while a missing one does not.
    if (blocks.state == BlockIndexFinding::State::Wrong)
        return QStringLiteral("the block index of %1 does not describe its installer: %2")
            .arg(verdict.version, blocks.reason);
    return QString();
}

QString previousRelease(const ProductFiles &files, const QStringList &fileNames, const QString &current)
{
    QString previous;
    for (const QString &version : publishedVersions(files, fileNames)) {
        // For example, with 1.0, 1.2 and 2.0 published and current 2.0, the versions below 2.0 are
        // 1.0 and 1.2, and 1.2 is kept as the greater.
        if (compareVersions(version, current) == VersionOrder::Lower
            && (previous.isEmpty() || compareVersions(version, previous) == VersionOrder::Greater))
            previous = version;
    }
    return previous;
}

UpdateCost updateCost(const BlockIndex &index, const std::vector<BlockSource> &plan, qint64 reusedBytes,
                      qint64 indexFileBytes)
{
    UpdateCost cost;
    cost.installerBytes = index.archiveLength;
    cost.fromBlocks = worthFetchingBlocks(reusedBytes);
    if (!cost.fromBlocks) {
        // The index file is counted as fetched in both branches. For example, a 3,000-byte index
        // with a 10,000,000-byte archive gives 10,003,000.
        cost.fetchedBytes = indexFileBytes + index.archiveLength;
        return cost;
    }
    cost.fetchedBytes = indexFileBytes;
    // fetchRanges turns the plan into at most maxBlockRanges ranges, and each range's size adds to
    // the index bytes.
    for (const ByteRange &range : fetchRanges(plan, index.blockSize, index.archiveLength, maxBlockRanges))
        cost.fetchedBytes += range.size();
    return cost;
}
