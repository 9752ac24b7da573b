#include "download/block_fetch.h"
#include "app/build_config.h"
#include "download/block_rules.h"

#include <QDebug>

namespace {

// The bytes of a range, handed to the assembly as the engine writes them.
class AssemblySink : public QIODevice
{
public:
    explicit AssemblySink(BlockAssembly &assembly)
        : assembly(assembly)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        const QString refusal = assembly.add(data, size);
        if (refusal.isEmpty())
            return size;
        setErrorString(refusal);
        return -1;
    }

private:
    BlockAssembly &assembly;
};

} // namespace

BlockFetch::BlockFetch(QNetworkAccessManager &network, const QUrl &indexUrl, const QUrl &archiveUrl,
                       const QStringList &seeds, const QString &outputPath)
    : transfers(network),
      indexUrl(indexUrl),
      archiveUrl(archiveUrl),
      seedPaths(seeds),
      output(outputPath),
      reserve(outputPath)
{
    copyTimer.setSingleShot(true);
    connect(&copyTimer, &QTimer::timeout, this, &BlockFetch::copyThenRequest);
    connect(&transfers, &TransferEngine::bodyWritten, this, &BlockFetch::rangeWritten);
    connect(&transfers, &TransferEngine::finished, this, [this] {
        if (fetchingIndex)
            indexFinished();
        else
            rangeFinished();
    });
}

BlockFetch::~BlockFetch()
{
    if (scanThread) {
        stopScan = true;
        scanThread->wait();
    }
    transfers.cancel();
    assembly.reset();
    if (!done) {
        output.close();
        output.remove();
    }
}

void BlockFetch::start()
{
    indexBuffer.setBuffer(&indexFile);
    indexBuffer.open(QIODevice::WriteOnly);
    TransferEngine::Request request;
    request.url = indexUrl;
    request.body = &indexBuffer;
    // No index of an archive the updater takes is longer; the matcher's
    // memory is bounded by it too.
    request.bodyCap = maxBlockIndexFileSize;
    request.idleLimitMs = transferIdleLimitMs;
    // Nothing shows the index's download yet.
    request.totalLimitMs = transferRequestLimitMs;
    fetchingIndex = true;
    transfers.start(request);
}

void BlockFetch::indexFinished()
{
    fetchingIndex = false;
    if (done)
        return;
    const TransferEngine::Result &result = transfers.result();
    indexBuffer.close();
    indexLength = indexFile.size();
    received += indexLength;
    if (!result.done() || result.status != 200) {
        fail(QStringLiteral("the block index could not be fetched: %1")
                 .arg(result.done() ? QStringLiteral("HTTP status %1").arg(result.status) : result.reason));
        return;
    }
    const QString refusal = parseBlockIndex(indexFile, &index);
    indexFile.clear();
    if (!refusal.isEmpty()) {
        fail(QStringLiteral("the block index is not usable: %1").arg(refusal));
        return;
    }
    const qint64 room = reserve.room();
    if (index.archiveLength > room) {
        fail(QStringLiteral("%1 bytes to write, %2 bytes may be written").arg(index.archiveLength).arg(room));
        return;
    }
    scanSeedsAside();
}

// The seeds are searched on a thread of their own, seconds a GiB; meanwhile
// this thread writes the archive from its start as far as its blocks are
// found, so the search and the copy take the two processors.
void BlockFetch::scanSeedsAside()
{
    matcher = std::make_unique<BlockMatcher>(index);
    QVector<QIODevice *> seeds;
    for (const QString &path : seedPaths) {
        // One that cannot be opened here gives no block to the search either
        // (or the copy fails at the block it was to give).
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly))
            qInfo().noquote() << "Seed not read:" << path << file->errorString();
        seeds.append(file.get());
        seedFiles.push_back(std::move(file));
    }
    if (!output.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("could not write %1: %2").arg(output.fileName(), output.errorString()));
        return;
    }
    assembly = std::make_unique<BlockAssembly>(index, matcher->plan(), ranges, seeds, output);
    const QString refusal = assembly->beginWhilePlanning();
    if (!refusal.isEmpty()) {
        fail(refusal);
        return;
    }
    emit progress(0, 0);
    scanThread.reset(QThread::create([this] { scanFailure = scanSeeds(*matcher, seedPaths, stopScan); }));
    // Queued to this thread: the plan is taken up where the replies are.
    connect(scanThread.get(), &QThread::finished, this, &BlockFetch::scanFinished);
    scanThread->start();
    copyThenRequest();
}

void BlockFetch::scanFinished()
{
    scanThread->wait(); // finished comes just before the thread's very end
    scanThread.reset();
    if (done)
        return;
    if (!scanFailure.isEmpty()) {
        fail(scanFailure);
        return;
    }
    // A range under way ends first: the rest is planned from where it ends.
    if (!transfers.running())
        copyThenRequest();
}

// The seed blocks before the next range are copied a slice at a time between
// events, so the dialog and its Cancel answer while a GiB is copied. While the
// search goes on, only the found blocks from where the writing is.
void BlockFetch::copyThenRequest()
{
    if (done || transfers.running())
        return;
    if (!planned && !scanThread && !planRest())
        return;
    int runEnd = 0;
    if (!planned) {
        runEnd = matcher->firstUnfound(blocksWritten());
        assembly->allowCopy(qMin(index.archiveLength, qint64(runEnd) * index.blockSize));
    }
    const qint64 before = assembly->writtenBytes();
    if (assembly->copyPending() && !reserve.take(copySlice)) {
        fail(QStringLiteral("%1 more bytes would leave too little free space").arg(copySlice));
        return;
    }
    const QString refusal = assembly->copySome(copySlice);
    if (!refusal.isEmpty()) {
        fail(refusal);
        return;
    }
    if (assembly->copyPending()) {
        copyTimer.start(0);
        return;
    }
    if (!planned) {
        fetchGonePastOrWait(runEnd, before);
        return;
    }
    copyTimer.stop();
    requestRange();
}

int BlockFetch::blocksWritten() const
{
    const qint64 written = assembly->writtenBytes();
    return written == index.archiveLength ? index.blockCount() : int(written / index.blockSize);
}

// The writing has reached runEnd, a block the search has not found. A run of
// blocks the search went past without finding them is fetched then rather
// than after the search, so that neither waits for the other; else the
// writing waits for the search.
void BlockFetch::fetchGonePastOrWait(int runEnd, qint64 writtenBefore)
{
    // Gone past: the last seed gave a later block. An earlier seed was
    // searched whole already, and the later blocks it gave say nothing of this
    // one. A few ranges are left for what the end of the search shows.
    const int lastSeed = int(seedPaths.size()) - 1;
    if (runEnd < index.blockCount() && matcher->seedBeingScanned() == lastSeed
        && ranges.size() < maxBlockRanges - 1
        && matcher->firstFoundIn(runEnd, lastSeed) < index.blockCount()) {
        const int gapEnd = matcher->firstFound(runEnd);
        if (gapEnd == runEnd) { // found meanwhile
            copyTimer.start(0);
            return;
        }
        const ByteRange gap{qint64(runEnd) * index.blockSize,
                            qMin(index.archiveLength, qint64(gapEnd) * index.blockSize)};
        ranges.append(gap);
        rangesTotal += gap.size();
        requestRange();
        return;
    }
    // Caught up with the search: look again a little later rather than spin.
    copyTimer.start(assembly->writtenBytes() == writtenBefore ? 5 : 0);
}

// Once the search is over: ranges for what is left unfound after the writing.
bool BlockFetch::planRest()
{
    planned = true;
    if (!worthFetchingBlocks(matcher->reusedBytes())) {
        fail(QStringLiteral("the seeds hold no block of the new archive"));
        return false;
    }
    std::vector<BlockSource> rest = matcher->plan();
    const int written = blocksWritten();
    for (int block = 0; block < written; ++block)
        rest[size_t(block)] = {0, 0}; // written, from a seed or a range: not to fetch
    const QVector<ByteRange> more = fetchRanges(rest, index.blockSize, index.archiveLength,
                                                maxBlockRanges - int(ranges.size()));
    for (const ByteRange &r : more) {
        ranges.append(r);
        rangesTotal += r.size();
    }
    assembly->planFinished();
    emit progress(rangesDone, rangesTotal);
    return true;
}

void BlockFetch::requestRange()
{
    if (range == ranges.size()) {
        const QString refusal = assembly->finish();
        output.close();
        if (!refusal.isEmpty()) {
            fail(refusal);
            return;
        }
        reused = assembly->reusedBytes();
        done = true;
        emit finished(QString());
        return;
    }
    const ByteRange &next = ranges[range];
    rangeReceived = 0;
    rangeSink = std::make_unique<AssemblySink>(*assembly);
    TransferEngine::Request request;
    request.url = archiveUrl;
    request.body = rangeSink.get();
    request.idleLimitMs = transferIdleLimitMs;
    request.rangeFirst = next.begin;
    request.rangeLast = next.end - 1;
    request.rangeTotal = index.archiveLength;
    request.reservePath = output.fileName();
    transfers.start(request);
}

void BlockFetch::rangeWritten()
{
    rangeReceived = transfers.result().bodyBytes;
    // The whole is known once the search is over.
    emit progress(rangesDone + rangeReceived, planned ? rangesTotal : 0);
}

void BlockFetch::rangeFinished()
{
    if (done)
        return;
    const TransferEngine::Result &result = transfers.result();
    rangeSink.reset();
    received += result.bodyBytes;
    if (!result.done()) {
        fail(QStringLiteral("a block range broke off: %1").arg(result.reason));
        return;
    }
    rangesDone += result.bodyBytes;
    ++range;
    copyThenRequest();
}

void BlockFetch::fail(const QString &reason)
{
    if (done)
        return;
    done = true;
    copyTimer.stop();
    transfers.cancel();
    rangeSink.reset();
    assembly.reset();
    seedFiles.clear();
    output.close();
    output.remove();
    emit finished(reason);
}
