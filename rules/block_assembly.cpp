/*
 * Streams the new archive into out in order: copyFromSeeds copies planned seed blocks up to
 * copyUntil, add writes fetched range bytes between them, and write sends every byte to out and to
 * the hash worker. begin or beginWhilePlanning must come first, since they start the hash. finish
 * then checks the length and BLAKE2b-512 against the index. The first failure is kept and returned
 * by every later call.
 */
#include "rules/block_assembly.h"

#include <QIODevice>

BlockAssembly::BlockAssembly(const BlockIndex &index, const std::vector<BlockSource> &plan,
                             const QVector<ByteRange> &ranges, const QVector<QIODevice *> &seeds,
                             QIODevice &out)
    : index(index),
      plan(plan),
      ranges(ranges),
      seeds(seeds),
      out(out)
{ }

// Only the first reason is kept. The worker is dropped before the hash is stopped, as the hashing
// field requires.
QString BlockAssembly::failed(const QString &reason)
{
    if (failure.isEmpty())
        failure = reason;
    hashing.reset();
    hash.stop();
    return failure;
}

QString BlockAssembly::write(const QByteArray &bytes)
{
    if (out.write(bytes) != bytes.size())
        return failed(QStringLiteral("the archive could not be written: %1").arg(out.errorString()));
    if (hashing) // none before begin: then finish finds no digest
        hashing->add(bytes);
    written += bytes.size();
    return QString();
}

// Copies from written up to until, stopping once at least budget bytes are done. Each step starts
// on a block boundary and joins the following blocks that lie right after it in the same seed, up
// to readLimit, so one seek and read serves the run. Example: 64 KiB blocks give a 1 MiB
// readLimit, so up to 16 adjacent blocks per read.
QString BlockAssembly::copyFromSeeds(qint64 until, qint64 budget)
{
    // Neighbouring blocks of one seed are read at once: one call a MiB, not a block.
    const qint64 readLimit = qMax<qint64>(index.blockSize, 1024 * 1024);
    qint64 copied = 0;
    while (written < until && copied < budget) {
        const int first = int(written / index.blockSize);
        if (size_t(first) >= plan.size() || written % index.blockSize != 0)
            return failed(QStringLiteral("the plan does not cover byte %1").arg(written));
        const BlockSource &source = plan[size_t(first)];
        // A fetched block has no seed here, and a seed number outside seeds gives null from value.
        QIODevice *seed = source.fetched() ? nullptr : seeds.value(source.seed);
        if (!seed)
            return failed(QStringLiteral("block %1 is neither fetched nor in a seed").arg(first));
        qint64 length = index.blockLength(first);
        for (int next = first + 1; written + length < until && length + index.blockSize <= readLimit;
             ++next) {
            const BlockSource &after = plan[size_t(next)];
            if (after.seed != source.seed || after.offset != source.offset + length)
                break;
            length += index.blockLength(next);
        }
        // A buffer of its own each time: the hash's queue holds the last ones.
        QByteArray bytes(int(length), Qt::Uninitialized);
        if (!seed->seek(source.offset) || seed->read(bytes.data(), length) != length)
            return failed(QStringLiteral("seed %1 has no %2 bytes at %3 any more")
                              .arg(source.seed)
                              .arg(length)
                              .arg(source.offset));
        if (!write(bytes).isEmpty())
            return failure;
        reused += length;
        copied += length;
    }
    return failure;
}

QString BlockAssembly::copySome(qint64 budget)
{
    if (!failure.isEmpty())
        return failure;
    return copyFromSeeds(copyUntil, budget);
}

QString BlockAssembly::begin()
{
    const QString refusal = beginWhilePlanning();
    planFinished();
    return refusal;
}

// planning is set even on failure, so that add, on ending a range, holds copyUntil at written
// rather than moving on to the next range before the plan is final.
QString BlockAssembly::beginWhilePlanning()
{
    planning = true;
    if (!failure.isEmpty())
        return failure;
    if (!hash.start())
        return failed(QStringLiteral("the archive's hash could not be started"));
    hashing = std::make_unique<HashWorker>(hash);
    return QString();
}

// Once the plan is final, copying may run to the next range's start or the archive's end. A range
// that begins behind written could not be filled in order, so it fails.
void BlockAssembly::planFinished()
{
    planning = false;
    if (range < ranges.size() && ranges[range].begin < written)
        failed(QStringLiteral("a range begins at %1, before the %2 bytes written")
                   .arg(ranges[range].begin)
                   .arg(written));
    copyUntil = range < ranges.size() ? ranges[range].begin : index.archiveLength;
}

// Before each piece, all seed blocks up to copyUntil are written (copyUntil as budget covers
// them), then as much of the current range as the bytes hold. Example: range 100 to 200, written
// 150, 80 bytes given: 50 go in, the range advances, and the loop goes on with 30.
QString BlockAssembly::add(const char *data, qint64 size)
{
    while (failure.isEmpty() && size > 0) {
        if (!copyFromSeeds(copyUntil, copyUntil).isEmpty())
            break;
        if (range >= ranges.size())
            return failed(QStringLiteral("more bytes arrived than the ranges hold"));
        const qint64 part = qMin(size, ranges[range].end - written);
        if (!write(QByteArray(data, int(part))).isEmpty())
            break;
        fetched += part;
        data += part;
        size -= part;
        if (written == ranges[range].end) {
            ++range;
            copyUntil = planning        ? written
                : range < ranges.size() ? ranges[range].begin
                                        : index.archiveLength;
        }
    }
    return failure;
}

// Seed blocks still pending are copied first. The worker is ended before the digest is taken.
QString BlockAssembly::finish()
{
    if (!failure.isEmpty() || !copyFromSeeds(copyUntil, copyUntil).isEmpty())
        return failure;
    if (written != index.archiveLength)
        return failed(QStringLiteral("%1 of the archive's %2 bytes were written")
                          .arg(written)
                          .arg(index.archiveLength));
    hashing.reset();
    if (hash.finish() != index.archiveHash)
        return failed(QStringLiteral("the archive put together does not match the index's BLAKE2b-512"));
    return QString();
}
