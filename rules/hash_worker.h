#ifndef HASH_WORKER_H
#define HASH_WORKER_H

#include <QByteArray>
#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QWaitCondition>
#include <functional>
#include <memory>

class ArchiveHash;

// Feeds an ArchiveHash on a thread of its own, so that the bytes are hashed
// while the next ones are read and written: a download, or an archive put
// together from blocks, takes the time of its slowest stage rather than the
// sum of them. The queue between the two is bounded (queueBound, plus the one
// add that reaches it), so memory stays flat whatever the file's size; a
// producer that meets a full queue either waits (add) or is told when there
// is room (hasRoom).
class HashWorker
{
public:
    static constexpr qint64 queueBound = 4 * 1024 * 1024;

    // The hash is the worker's until finish; it must have been started.
    explicit HashWorker(ArchiveHash &hash);
    ~HashWorker();
    HashWorker(const HashWorker &) = delete;
    HashWorker &operator=(const HashWorker &) = delete;

    // Whether an add now keeps within the bound. When not, onRoom is called
    // once there is room, from the worker's thread.
    bool hasRoom(std::function<void()> onRoom);
    // Queues the bytes (shared, not copied), first waiting while the queue is full.
    void add(const QByteArray &bytes);
    // Returns once the hash has taken every byte added; the hash is the caller's again.
    void finish();

private:
    void run();

    ArchiveHash &hash;
    QMutex mutex;
    QWaitCondition changed;
    // Bytes waiting and being hashed: they count against the bound until hashed.
    QQueue<QByteArray> queue;
    qint64 queued = 0;
    bool ending = false;
    std::function<void()> onRoom;
    std::unique_ptr<QThread> thread;
};

#endif
