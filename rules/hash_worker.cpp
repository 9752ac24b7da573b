/*
 * Feeds an ArchiveHash from a thread started in the constructor. add pushes buffers under the
 * mutex, run hashes each buffer outside the lock, and finish sets ending and joins the thread.
 * Both sides wait on and wake the one condition.
 */
#include "rules/hash_worker.h"
#include "rules/archive_hash.h"

HashWorker::HashWorker(ArchiveHash &hash)
    : hash(hash),
      thread(QThread::create([this] { run(); }))
{
    thread->start();
}

HashWorker::~HashWorker()
{
    finish();
}

bool HashWorker::hasRoom(std::function<void()> whenRoom)
{
    const QMutexLocker locker(&mutex);
    // A full queue stores the callback, replacing any earlier one.
    if (queued < queueBound)
        return true;
    onRoom = std::move(whenRoom);
    return false;
}

void HashWorker::add(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    QMutexLocker locker(&mutex);
    // Only a full queue blocks, so one add can overshoot: at 4 MiB minus one byte, a 10 MiB buffer
    // still enters.
    while (queued >= queueBound)
        changed.wait(&mutex);
    queue.enqueue(bytes);
    queued += bytes.size();
    changed.wakeAll();
}

void HashWorker::finish()
{
    // Once the thread has ended, a further call, such as the destructor's, returns at once.
    if (thread->isFinished())
        return;
    {
        const QMutexLocker locker(&mutex);
        ending = true;
        onRoom = nullptr;
        changed.wakeAll();
    }
    thread->wait();
}

void HashWorker::run()
{
    QMutexLocker locker(&mutex);
    for (;;) {
        while (queue.isEmpty() && !ending)
            changed.wait(&mutex);
        // After ending is set, the loop still drains the queue before it returns.
        if (queue.isEmpty())
            return;
        // Stays queued while hashed, so the bound counts the bytes held.
        const QByteArray bytes = queue.head();
        locker.unlock();
        hash.add(bytes);
        locker.relock();
        queue.dequeue();
        queued -= bytes.size();
        std::function<void()> call;
        // Swapping the callback out means it runs once; it is called without the lock so it may
        // call add or hasRoom.
        if (queued < queueBound)
            call.swap(onRoom);
        changed.wakeAll();
        if (call) {
            locker.unlock();
            call();
            locker.relock();
        }
    }
}
