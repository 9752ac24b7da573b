/*
 * Decides how each scanned file enters the archive and builds the archiver's arguments. A file is
 * stored when its name ends in a listed already-compressed suffix or its sample barely shrank;
 * otherwise it is compressed. Both lists are sorted, so the same tree always gives the same order.
 */
#include "publish/pack_plan.h"

#include "publish/command_line.h"

#include <algorithm>

namespace {

// Formats whose bytes are compressed already; compressing them again gains
// nothing and lets a small change reach further.
const char *const compressedSuffixes[] = {
    ".7z",   ".zip",  ".gz",  ".tgz", ".xz",  ".txz", ".bz2",  ".zst", ".lz4",  ".lzma", ".cab",
    ".rar",  ".jar",  ".apk", ".msi", ".png", ".jpg", ".jpeg", ".gif", ".webp", ".mp3",  ".ogg",
    ".opus", ".flac", ".aac", ".m4a", ".mp4", ".mkv", ".webm", ".avi", ".mov",  ".woff", ".woff2",
};

} // namespace

bool storedAsIs(const PackEntry &entry)
{
    // Only the part after the last '/' is tested, so a folder named "x.zip" does not mark its
    // files. With no '/', lastIndexOf gives -1 and the whole path is used.
    const QString name = entry.path.mid(entry.path.lastIndexOf(QLatin1Char('/')) + 1);
    for (const char *suffix : compressedSuffixes) {
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    // Integer cross-multiplication avoids floating point. A 1000-byte sample compressing to 980
    // gives 98000 > 97000 and is stored; one compressing to 960 gives 96000 and is compressed. A
    // zero-byte sample is never stored on this test.
    return entry.sampleSize > 0 && entry.sampleCompressedSize * 100 > entry.sampleSize * 97;
}

PackPlan packPlan(const std::vector<PackEntry> &entries)
{
    PackPlan plan;
    for (const PackEntry &entry : entries)
        (storedAsIs(entry) ? plan.stored : plan.compressed) << entry.path;
    // QString's operator< compares code units, never the locale.
    std::sort(plan.compressed.begin(), plan.compressed.end());
    std::sort(plan.stored.begin(), plan.stored.end());
    return plan;
}

QStringList packArguments(const QString &archive, const QString &listFile, bool stored, int blockMiB)
{
    // The block size goes into LZMA2's c= setting in MiB, so the default 4 gives "-m0=LZMA2:c=4m";
    // stored files are copied without compression.
    const QString method = stored ? QStringLiteral("-m0=Copy")
                                  : QStringLiteral("-m0=LZMA2:c=%1m").arg(blockMiB);
    // Non-solid: one stream per file. No times stored; the list is read as
    // UTF-8 and nothing is asked.
    return {QStringLiteral("a"),
            QStringLiteral("-t7z"),
            QStringLiteral("-ms=off"),
            method,
            QStringLiteral("-mtm=off"),
            QStringLiteral("-mtc=off"),
            QStringLiteral("-mta=off"),
            QStringLiteral("-scsUTF-8"),
            QStringLiteral("-bd"),
            QStringLiteral("-y"),
            archive,
            QLatin1Char('@') + listFile};
}

QFileDevice::Permissions packedFilePermissions(bool ownerExecutable)
{
    using P = QFileDevice;
    const QFileDevice::Permissions readable = P::ReadOwner | P::WriteOwner | P::ReadGroup | P::ReadOther;
    return ownerExecutable ? readable | P::ExeOwner | P::ExeGroup | P::ExeOther : readable;
}

QString blockSizeRefusal(const QString &text, int *blockMiB)
{
    if (!optionNumber(text, 1, maxPackBlockMiB, blockMiB))
        return QStringLiteral("--block-size must be a whole number of MiB from 1 to %1, not \"%2\"")
            .arg(maxPackBlockMiB)
            .arg(text);
    return QString();
}
