/*
 * Works out and prints how much of a new installer an update fetches for a client holding the
 * previous installer. reuseFigures has the archiver list the archive to detect a solid 7z, then
 * runs the block matcher over the previous installer against the new block index and sums the
 * ranges left to fetch. reusePreviewLines turns the figures into a share line and warnings, and
 * printReusePreview sends warnings to stderr and the rest to stdout.
 */
#include "publish/reuse_preview.h"

#include "publish/archiver_run.h"
#include "publish/command_line.h"
#include "publish/regular_file.h"
#include "rules/archive_type.h"
#include "rules/block_matcher.h"
#include "rules/block_rules.h"
#include "rules/fetch_ranges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString sizeText(qint64 bytes)
{
    // Below 1 MiB, sizes round to the nearest KiB, e.g. 1536 bytes gives (1536 + 512) / 1024 = 2
    // KiB; larger sizes show MiB with one decimal.
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KiB").arg((bytes + 512) / 1024);
    return QStringLiteral("%1 MiB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

} // namespace

bool isSolid7z(const QByteArray &technicalListing)
{
    // The archive's own properties come before the line of dashes, its entries after.
    const int entries = technicalListing.indexOf("\n----------");
    // Without the dashes line, the whole listing counts as the archive's properties.
    const QByteArray head = entries < 0 ? technicalListing : technicalListing.left(entries);
    // Both properties must start a line in the head, so an entry's own "Solid = +" after the
    // dashes does not count.
    return head.contains("\nType = 7z") && head.contains("\nSolid = +");
}

QStringList reusePreviewLines(const ReuseFigures &figures)
{
    QStringList lines;
    const QString advice = QStringLiteral(
        "updater-publish pack DIR --out ARCHIVE packs a folder so that unchanged files keep their bytes");
    double percent = 0;
    if (!figures.previousVersion.isEmpty()) {
        // An empty installer gives 0 % rather than a division by zero.
        percent = figures.installerSize > 0 ? 100.0 * double(figures.fetched) / double(figures.installerSize)
                                            : 0;
        lines << QStringLiteral("An update from %1 fetches %2 of %3, %4 % (block index included)")
                     .arg(figures.previousVersion, sizeText(figures.fetched), sizeText(figures.installerSize))
                     .arg(percent, 0, 'f', 1);
    }
    // The solid warning takes precedence. The share warning can only follow a comparison, since
    // percent stays 0 without a previous version.
    if (figures.solid7z)
        lines << QStringLiteral(
                     "warning: the installer is a solid 7z archive, where a change to one file changes the "
                     "bytes of the files after it, so updates fetch most of it; %1")
                     .arg(advice);
    else if (percent > reuseDefeatedPercent)
        lines << QStringLiteral(
                     "warning: updates fetch more than %1 % of this installer: its archive changes nearly "
                     "everywhere between releases (compressed as one stream?); %2")
                     .arg(reuseDefeatedPercent)
                     .arg(advice);
    return lines;
}

QString reuseFigures(const QString &archiver, const QString &archivePath, const QByteArray &blockIndex,
                     const QString &previousInstaller, const QString &previousVersion, ReuseFigures *figures)
{
    *figures = ReuseFigures();
    figures->installerSize = QFileInfo(archivePath).size();
    QByteArray firstBytes;
    if (archiveTypeOfFile(archivePath, &firstBytes) == ArchiveType::SevenZip) {
        QByteArray listing;
        // The listing runs even when there is no previous installer, because the solid warning
        // does not need one.
        const QString failure = runArchiverIn(
            archiver,
            {QStringLiteral("l"), QStringLiteral("-t7z"), QStringLiteral("-slt"), QStringLiteral("-p"),
             QStringLiteral("-bd"), QFileInfo(archivePath).absoluteFilePath()},
            QDir::currentPath(), &listing);
        if (!failure.isEmpty())
            return failure;
        figures->solid7z = isSolid7z(listing);
    }
    // Without a previous installer, only the size and solid flag are set; previousVersion stays
    // empty, which reusePreviewLines reads as nothing to compare.
    if (previousInstaller.isEmpty() || !QFileInfo::exists(previousInstaller))
        return QString();
    BlockIndex index;
    // Each step runs only if every step before it succeeded, and the first failure is returned.
    QString failure = parseBlockIndex(blockIndex, &index);
    QFile seed;
    if (failure.isEmpty())
        failure = openRegularFile(previousInstaller, &seed);
    BlockMatcher matcher(index);
    if (failure.isEmpty())
        failure = matcher.scan(seed, 0);
    if (!failure.isEmpty())
        return failure;
    // As the updater decides: too little found, and it fetches the whole installer.
    qint64 fetched = index.archiveLength;
    // Only when worthFetchingBlocks accepts the reused bytes are the merged ranges counted
    // instead, capped at maxBlockRanges ranges.
    if (worthFetchingBlocks(matcher.reusedBytes())) {
        fetched = 0;
        for (const ByteRange &range :
             fetchRanges(matcher.plan(), index.blockSize, index.archiveLength, maxBlockRanges))
            fetched += range.size();
    }
    figures->previousVersion = previousVersion;
    // The block index is added because the client downloads it as well.
    figures->fetched = fetched + blockIndex.size();
    return QString();
}

void printReusePreview(const ReuseFigures &figures, const QString &failure)
{
    if (!failure.isEmpty()) {
        printError(QStringLiteral("note: what an update fetches could not be told: %1").arg(failure));
        return;
    }
    for (const QString &line : reusePreviewLines(figures))
        (line.startsWith(QLatin1String("warning:")) ? printError : printOut)(line);
}
