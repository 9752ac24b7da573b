#ifndef BLOCK_ASSEMBLY_H
#define BLOCK_ASSEMBLY_H

// Writes a new archive from first byte to last out of seed blocks and fetched
// bytes: the blocks outside the fetched ranges are copied from where the plan
// found them, the ranges' bytes come from the caller as they arrive. Every
// byte is hashed on its way out, on a thread of its own so the copy goes on
// meanwhile, and the whole must have the index's length and BLAKE2b-512, so a
// seed that changed since it was scanned, or fetched bytes that are not the
// archive's, are caught.

#include "rules/block_index.h"
#include "rules/block_matcher.h"
#include "rules/fetch_ranges.h"
#include "rules/archive_hash.h"
#include "rules/hash_worker.h"

#include <QVector>
#include <memory>

class QIODevice;

class BlockAssembly
{
public:
    // seeds by their number in the plan, open for reading; out open for writing.
    BlockAssembly(const BlockIndex &index, const std::vector<BlockSource> &plan,
                  const QVector<ByteRange> &ranges, const QVector<QIODevice *> &seeds, QIODevice &out);

    // Each returns an empty string, else why the archive cannot be had this
    // way; after a failure every further call returns it too.
    // With the plan and the ranges final.
    QString begin();
    // While the plan is still being made: the seed blocks up to until are
    // final (allowCopy) and may be written, and ranges may be added that
    // begin where the writing is; after a range nothing more is written
    // until allowed. planFinished when the plan and the ranges are, which
    // must not begin before what was written.
    QString beginWhilePlanning();
    void allowCopy(qint64 until) { copyUntil = qMax(copyUntil, until); }
    void planFinished();
    // The seed blocks before the next fetched byte (or the end) are written
    // by copySome, a budget of bytes at a time, so that a caller with an
    // event loop can answer between; add and finish write what is left of
    // them first.
    bool copyPending() const { return failure.isEmpty() && written < copyUntil; }
    QString copySome(qint64 budget);
    // The ranges' next bytes: the ranges back to back, in order.
    QString add(const char *data, qint64 size);
    // After the last byte: length and hash against the index.
    QString finish();

    qint64 writtenBytes() const { return written; }
    qint64 reusedBytes() const { return reused; }
    qint64 fetchedBytes() const { return fetched; }

private:
    QString copyFromSeeds(qint64 until, qint64 budget);
    QString write(const QByteArray &bytes);
    QString failed(const QString &reason);

    const BlockIndex &index;
    const std::vector<BlockSource> &plan;
    const QVector<ByteRange> &ranges;
    QVector<QIODevice *> seeds;
    QIODevice &out;
    ArchiveHash hash;
    // Ends before the hash does.
    std::unique_ptr<HashWorker> hashing;
    int range = 0;        // the range the next fetched byte belongs to
    qint64 written = 0;   // the archive's bytes written
    qint64 copyUntil = 0; // where the seed blocks being written end
    bool planning = false;
    qint64 reused = 0;
    qint64 fetched = 0;
    QString failure;
};

#endif
