#ifndef BLOCK_FETCH_H
#define BLOCK_FETCH_H

// A new installer archive put together from blocks: its block index fetched
// first, the seeds searched for the blocks they hold on a thread of their
// own, the rest fetched with Range requests one after another, and the
// archive written in order and hashed as it is written, from its start while
// the search goes on. It ends with finished: empty when the file holds the
// archive of the index's length and BLAKE2b-512, else why not, and the file
// is gone.

#include "rules/block_assembly.h"
#include "rules/block_index.h"
#include "rules/block_matcher.h"
#include "download/disk_reserve.h"
#include "rules/fetch_ranges.h"
#include "download/transfer_engine.h"

#include <QBuffer>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVector>
#include <atomic>
#include <memory>
#include <vector>

class QNetworkAccessManager;

class BlockFetch : public QObject
{
    Q_OBJECT

public:
    BlockFetch(QNetworkAccessManager &network, const QUrl &indexUrl, const QUrl &archiveUrl,
               const QStringList &seeds, const QString &outputPath);
    ~BlockFetch() override;

    void start();
    // While the user answers a prompt the fetch waits for them, not the server.
    void holdLimits(bool hold) { transfers.holdLimits(hold); }
    // Its requests read at the run's rate (download/read_pacer.h).
    void setPacer(ReadPacer *pacer) { transfers.setPacer(pacer); }

    // The archive's BLAKE2b-512, once finished without failure.
    QByteArray digest() const { return index.archiveHash; }
    // The archive's bytes written from seeds, once finished.
    qint64 reusedBytes() const { return reused; }
    // Body bytes received: of the archive's ranges, and the index's.
    qint64 fetchedBytes() const { return received; }
    qint64 indexBytes() const { return indexLength; }

signals:
    // Bytes of the ranges received, of total (0 while the search goes on).
    void progress(qint64 done, qint64 total);
    void finished(const QString &failure);

private:
    void indexFinished();
    void scanSeedsAside();
    void scanFinished();
    void copyThenRequest();
    void fetchGonePastOrWait(int runEnd, qint64 writtenBefore);
    bool planRest();
    int blocksWritten() const;
    void requestRange();
    void rangeWritten();
    void rangeFinished();
    void fail(const QString &reason);

    TransferEngine transfers;
    const QUrl indexUrl;
    const QUrl archiveUrl;
    const QStringList seedPaths;
    QFile output;
    // The archive's volume keeps its reserve, the seeds' copies included.
    DiskReserve reserve;
    bool done = false;
    bool fetchingIndex = false;

    QByteArray indexFile;
    QBuffer indexBuffer;
    qint64 indexLength = 0;
    BlockIndex index;
    std::unique_ptr<BlockMatcher> matcher;
    std::unique_ptr<QThread> scanThread;
    std::atomic<bool> stopScan{false};
    QString scanFailure;  // written by the scan's thread until it has finished
    bool planned = false; // the search is over and every range is known
    QVector<ByteRange> ranges;
    std::vector<std::unique_ptr<QFile>> seedFiles;
    std::unique_ptr<BlockAssembly> assembly;
    // Seed bytes copied between two events.
    static constexpr qint64 copySlice = 8 * 1024 * 1024;
    QTimer copyTimer;
    int range = 0;
    // The current range's bytes go to the assembly as they come.
    std::unique_ptr<QIODevice> rangeSink;
    qint64 rangeReceived = 0; // of the current range
    qint64 rangesDone = 0;    // of the ranges before it
    qint64 rangesTotal = 0;
    qint64 reused = 0;
    qint64 received = 0;
};

#endif
