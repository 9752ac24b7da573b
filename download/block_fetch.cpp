#include "download/block_fetch.h"
#include "app/build_config.h"
#include "download/block_rules.h"
#include "download/network_thread_hold.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

BlockFetch::BlockFetch(QNetworkAccessManager &network, const QUrl &indexUrl, const QUrl &archiveUrl,
                       const QStringList &seeds, const QString &outputPath)
    : network(network),
      indexUrl(indexUrl),
      archiveUrl(archiveUrl),
      seedPaths(seeds),
      output(outputPath)
{
    idleTimer.setSingleShot(true);
    idleTimer.setInterval(transferIdleLimitMs);
    connect(&idleTimer, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no data received for %1 seconds").arg(transferIdleLimitMs / 1000.0));
    });
    copyTimer.setSingleShot(true);
    connect(&copyTimer, &QTimer::timeout, this, &BlockFetch::copyThenRequest);
}

BlockFetch::~BlockFetch()
{
    if (scanThread) {
        stopScan = true;
        scanThread->wait();
    }
    dropReply();
    assembly.reset();
    if (!done) {
        output.close();
        output.remove();
    }
}

void BlockFetch::start()
{
    reply = get(indexUrl, QByteArray());
    connect(reply, &QIODevice::readyRead, this, &BlockFetch::indexReadyRead);
    connect(reply, &QNetworkReply::finished, this, &BlockFetch::indexFinished);
}

QNetworkReply *BlockFetch::get(const QUrl &url, const QByteArray &range)
{
    QNetworkRequest request(url);
    // Stored bytes: ranges count them, and the hash is over them.
    request.setRawHeader("Accept-Encoding", "identity");
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply *answer;
    {
        // Bounded from the first byte, so a large range is not piled up in memory.
        const NetworkThreadHold hold;
        answer = network.get(request);
        answer->setReadBufferSize(1024 * 1024);
    }
    idleTimer.start();
    return answer;
}

void BlockFetch::indexReadyRead()
{
    idleTimer.start();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    if (status != 200) // an error page or a redirect's body
        return;
    received += data.size();
    indexBytes += data;
    if (indexSize < 0 && indexBytes.size() >= blockIndexHeaderSize) {
        indexSize = blockIndexFileSize(indexBytes);
        if (indexSize < 0) {
            fail(QStringLiteral("the block index does not begin with a header of its format"));
            return;
        }
    }
    // No more than the archive it describes needs.
    if (indexSize >= 0 && indexBytes.size() > indexSize)
        fail(QStringLiteral("the block index is longer than the %1 bytes its header announces")
                 .arg(indexSize));
}

void BlockFetch::indexFinished()
{
    if (done)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    dropReply();
    if (!error.isEmpty() || status != 200) {
        fail(QStringLiteral("the block index could not be fetched: %1")
                 .arg(error.isEmpty() ? QStringLiteral("HTTP status %1").arg(status) : error));
        return;
    }
    const QString refusal = parseBlockIndex(indexBytes, &index);
    indexBytes.clear();
    if (!refusal.isEmpty()) {
        fail(QStringLiteral("the block index is not usable: %1").arg(refusal));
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
    if (!reply)
        copyThenRequest();
}

// The seed blocks before the next range are copied a slice at a time between
// events, so the dialog and its Cancel answer while a GiB is copied. While the
// search goes on, only the found blocks from where the writing is.
void BlockFetch::copyThenRequest()
{
    if (done || reply)
        return;
    if (!planned && !scanThread && !planRest())
        return;
    int runEnd = 0;
    if (!planned) {
        runEnd = matcher->firstUnfound(blocksWritten());
        assembly->allowCopy(qMin(index.archiveLength, qint64(runEnd) * index.blockSize));
    }
    const qint64 before = assembly->writtenBytes();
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
    rangeAnswerTaken = false;
    rangeReceived = 0;
    reply = get(archiveUrl,
                "bytes=" + QByteArray::number(next.begin) + '-' + QByteArray::number(next.end - 1));
    connect(reply, &QNetworkReply::metaDataChanged, this, &BlockFetch::takeRangeAnswer);
    connect(reply, &QIODevice::readyRead, this, &BlockFetch::rangeReadyRead);
    connect(reply, &QNetworkReply::finished, this, &BlockFetch::rangeFinished);
}

// False when the answer is not the range asked for: then the fetch has failed.
bool BlockFetch::takeRangeAnswer()
{
    if (rangeAnswerTaken || done)
        return !done;
    rangeAnswerTaken = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray contentRange = reply->rawHeader("Content-Range");
    if (isBlockRangeReply(status, contentRange, ranges[range], index.archiveLength))
        return true;
    fail(QStringLiteral("the server answered a block range with HTTP status %1%2")
             .arg(status)
             .arg(contentRange.isEmpty() ? QString()
                                         : QStringLiteral(", ") + QString::fromLatin1(contentRange)));
    return false;
}

void BlockFetch::rangeReadyRead()
{
    if (!takeRangeAnswer())
        return;
    idleTimer.start();
    const QByteArray data = reply->readAll();
    received += data.size();
    rangeReceived += data.size();
    if (rangeReceived > ranges[range].size()) {
        fail(QStringLiteral("the server sent more than the range asked for"));
        return;
    }
    const QString refusal = assembly->add(data.constData(), data.size());
    if (!refusal.isEmpty()) {
        fail(refusal);
        return;
    }
    // The whole is known once the search is over.
    emit progress(rangesDone + rangeReceived, planned ? rangesTotal : 0);
}

void BlockFetch::rangeFinished()
{
    if (done || !takeRangeAnswer())
        return;
    const QString error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    dropReply();
    if (!error.isEmpty() || rangeReceived != ranges[range].size()) {
        fail(QStringLiteral("a block range broke off: %1")
                 .arg(error.isEmpty()
                          ? QStringLiteral("%1 bytes of %2").arg(rangeReceived).arg(ranges[range].size())
                          : error));
        return;
    }
    rangesDone += rangeReceived;
    ++range;
    copyThenRequest();
}

void BlockFetch::fail(const QString &reason)
{
    if (done)
        return;
    done = true;
    idleTimer.stop();
    copyTimer.stop();
    dropReply();
    assembly.reset();
    seedFiles.clear();
    output.close();
    output.remove();
    emit finished(reason);
}

void BlockFetch::dropReply()
{
    if (!reply)
        return;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    reply = nullptr;
    // Only a request waits for the server; a copy or a scan is not a stall.
    idleTimer.stop();
}
