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
}

BlockFetch::~BlockFetch()
{
    dropReply();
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
    planAndStart();
}

void BlockFetch::planAndStart()
{
    BlockMatcher matcher(index);
    QVector<QIODevice *> seeds;
    for (const QString &path : seedPaths) {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly)) {
            qInfo().noquote() << "Seed not read:" << path << file->errorString();
            continue;
        }
        const QString refusal = matcher.scan(*file, int(seedFiles.size()));
        if (!refusal.isEmpty()) {
            // Blocks it gave before failing would be copied from it later: all must be readable.
            fail(QStringLiteral("a seed could not be read: %1").arg(refusal));
            return;
        }
        seeds.append(file.get());
        seedFiles.push_back(std::move(file));
    }
    reused = matcher.reusedBytes();
    if (!worthFetchingBlocks(reused)) {
        fail(QStringLiteral("the seeds hold no block of the new archive"));
        return;
    }
    plan = matcher.plan();
    ranges = fetchRanges(plan, index.blockSize, index.archiveLength, maxBlockRanges);
    for (const ByteRange &r : ranges)
        rangesTotal += r.size();
    if (!output.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("could not write %1: %2").arg(output.fileName(), output.errorString()));
        return;
    }
    assembly = std::make_unique<BlockAssembly>(index, plan, ranges, seeds, output);
    const QString refusal = assembly->begin();
    if (!refusal.isEmpty()) {
        fail(refusal);
        return;
    }
    emit progress(0, rangesTotal);
    requestRange();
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
        idleTimer.stop();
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
    emit progress(rangesDone + rangeReceived, rangesTotal);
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
    requestRange();
}

void BlockFetch::fail(const QString &reason)
{
    if (done)
        return;
    done = true;
    idleTimer.stop();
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
}
