/*
 * Writes the archive to out strictly in order and hashes every byte as it goes. Stretches outside
 * the fetched ranges are copied block by block from the seed devices, at the offsets the plan
 * gives. Range bytes arrive through add. begin must come first: it starts the hash and copies up
 * to the first range. add takes the range bytes in order and, at each range's end, copies seed
 * blocks up to the next range or the archive's end. finish then checks the length and the hash.
 * The first failure is kept, stops the hash, and is returned by every later call.
 */
#include "download/block_assembly.h"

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

// Only the first reason is kept, so a failure that follows from an earlier one does not hide it.
// The kept reason is returned so callers can pass it straight back.
QString BlockAssembly::failed(const QString &reason)
{
    if (failure.isEmpty())
        failure = reason;
    hash.stop();
    return failure;
}

QString BlockAssembly::write(const char *data, qint64 size)
{
    // A short write counts as a failure, and hash and written advance only for bytes out accepted,
    // so written stays the output's length.
    if (out.write(data, size) != size)
        return failed(QStringLiteral("the archive could not be written: %1").arg(out.errorString()));
    hash.add(data, size);
    written += size;
    return QString();
}

QString BlockAssembly::copyFromSeeds(qint64 until)
{
    QByteArray block;
    while (written < until) {
        const int number = int(written / index.blockSize);
        // Copying works in whole blocks, so written must fall on a block boundary. With 65536-byte
        // blocks, written 131072 is block 2; a range ending inside a block fails here.
        if (size_t(number) >= plan.size() || written % index.blockSize != 0)
            return failed(QStringLiteral("the plan does not cover byte %1").arg(written));
        const BlockSource &source = plan[size_t(number)];
        // QVector::value gives nullptr for an out-of-range seed number. A block marked fetched
        // also gets null, so a fetched block that no range covered fails here.
        QIODevice *seed = source.fetched() ? nullptr : seeds.value(source.seed);
        if (!seed)
            return failed(QStringLiteral("block %1 is neither fetched nor in a seed").arg(number));
        // The last block may be shorter than blockSize; blockLength gives its true length.
        const quint32 length = index.blockLength(number);
        block.resize(int(length));
        if (!seed->seek(source.offset) || seed->read(block.data(), length) != length)
            return failed(QStringLiteral("seed %1 has no %2 bytes at %3 any more")
                              .arg(source.seed)
                              .arg(length)
                              .arg(source.offset));
        if (!write(block.constData(), length).isEmpty())
            return failure;
        reused += length;
    }
    return QString();
}

QString BlockAssembly::begin()
{
    if (!failure.isEmpty())
        return failure;
    if (!hash.start())
        return failed(QStringLiteral("the archive's hash could not be started"));
    // With no ranges, the whole archive comes from the seeds.
    return copyFromSeeds(ranges.isEmpty() ? index.archiveLength : ranges.first().begin);
}

QString BlockAssembly::add(const char *data, qint64 size)
{
    while (failure.isEmpty() && size > 0) {
        if (range >= ranges.size())
            return failed(QStringLiteral("more bytes arrived than the ranges hold"));
        // part is capped at what the current range still lacks, so a chunk spanning a range's end
        // is split there. The seed blocks between ranges are written before the rest of the chunk.
        const qint64 part = qMin(size, ranges[range].end - written);
        if (!write(data, part).isEmpty())
            break;
        fetched += part;
        data += part;
        size -= part;
        if (written == ranges[range].end) {
            ++range;
            // The result is not needed here: a failure is stored in failure, which the loop
            // condition and the return read.
            copyFromSeeds(range < ranges.size() ? ranges[range].begin : index.archiveLength);
        }
    }
    return failure;
}

QString BlockAssembly::finish()
{
    if (!failure.isEmpty())
        return failure;
    if (written != index.archiveLength)
        return failed(QStringLiteral("%1 of the archive's %2 bytes were written")
                          .arg(written)
                          .arg(index.archiveLength));
    // The hash is compared only once the length is right.
    if (hash.finish() != index.archiveHash)
        return failed(QStringLiteral("the archive put together does not match the index's BLAKE2b-512"));
    return QString();
}
