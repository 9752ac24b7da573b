#include "rules/block_matcher.h"

#include "rules/rolling_checksum.h"

#include <QDebug>
#include <QFile>
#include <QIODevice>

#include <cstring>
#include <limits>

namespace {

// Seed bytes read at a time.
constexpr qint64 readChunk = 8 * 1024 * 1024;

} // namespace

size_t BlockMatcher::ContentHash::operator()(const Content &content) const
{
    quint64 head;
    std::memcpy(&head, content.strong.data(), sizeof head);
    return size_t(head ^ content.weak);
}

BlockMatcher::BlockMatcher(const BlockIndex &index)
    : index(index),
      sources(index.blocks.size()),
      weakFilter(size_t(1) << weakFilterWordBits)
{
    for (int block = 0; block < index.blockCount(); ++block) {
        const BlockEntry &entry = index.blocks[size_t(block)];
        if (index.blockLength(block) < index.blockSize) {
            tailBlock = block;
            continue;
        }
        const FilterProbe probe = filterProbe(entry.weak);
        weakFilter[probe.word] |= probe.bits;
        ++unfoundByWeak[entry.weak];
        unfoundByContent[{entry.weak, entry.strong}].push_back(block);
        ++unfoundFull;
    }
}

bool BlockMatcher::takeStrongMiss()
{
    if (++strongMisses > maxStrongMisses())
        halt = true;
    return halt;
}

int BlockMatcher::tryFullWindow(quint64 weak, const uchar *window, qint64 offset, int seedNumber)
{
    const auto byWeak = unfoundByWeak.find(weak);
    if (byWeak == unfoundByWeak.end())
        return -1;
    if (stopFlag && stopFlag->load(std::memory_order_relaxed)) {
        halt = true;
        return -1;
    }
    const auto byContent = unfoundByContent.find({weak, strongHash(window, index.blockSize)});
    if (byContent == unfoundByContent.end()) {
        takeStrongMiss();
        return -1;
    }
    const int first = byContent->second.front();
    {
        const QMutexLocker locker(&sourcesLock);
        for (int block : byContent->second) {
            sources[size_t(block)] = {seedNumber, offset};
            reused += index.blockSize;
        }
    }
    const int found = int(byContent->second.size());
    unfoundFull -= found;
    if ((byWeak->second -= found) == 0)
        unfoundByWeak.erase(byWeak);
    unfoundByContent.erase(byContent);
    return first;
}

void BlockMatcher::tryTailWindow(const uchar *window, qint64 offset, int seedNumber)
{
    const quint32 length = index.blockLength(tailBlock);
    if (stopFlag && stopFlag->load(std::memory_order_relaxed)) {
        halt = true;
        return;
    }
    if (strongHash(window, length) != index.blocks[size_t(tailBlock)].strong) {
        takeStrongMiss();
        return;
    }
    {
        const QMutexLocker locker(&sourcesLock);
        sources[size_t(tailBlock)] = {seedNumber, offset};
    }
    reused += length;
    tailBlock = -1;
}

int BlockMatcher::firstUnfound(int block) const
{
    const QMutexLocker locker(&sourcesLock);
    while (size_t(block) < sources.size() && !sources[size_t(block)].fetched())
        ++block;
    return block;
}

int BlockMatcher::firstFound(int block) const
{
    const QMutexLocker locker(&sourcesLock);
    while (size_t(block) < sources.size() && sources[size_t(block)].fetched())
        ++block;
    return block;
}

int BlockMatcher::firstFoundIn(int block, int seedNumber) const
{
    const QMutexLocker locker(&sourcesLock);
    while (size_t(block) < sources.size() && sources[size_t(block)].seed != seedNumber)
        ++block;
    return block;
}

QString BlockMatcher::scan(QIODevice &seed, int seedNumber, const std::atomic<bool> *stop)
{
    scanning.store(seedNumber, std::memory_order_release);
    stopFlag = stop;
    strongMisses = 0;
    halt = false;
    if (unfoundFull == 0 && tailBlock < 0)
        return QString(); // not a byte read when earlier seeds held everything
    const quint32 fullSize = index.blockSize;
    // In strong hashes of whole blocks: a large block costs as much as many small ones.
    strongMissLimit = int(
        qMin<qint64>(std::numeric_limits<int>::max(),
                     (strongMissBytes + qMax<qint64>(0, seed.size() - seed.pos())) / fullSize));
    const quint32 tailSize = tailBlock < 0 ? 0 : index.blockLength(tailBlock);
    const quint64 tailWeak = tailBlock < 0 ? 0 : index.blocks[size_t(tailBlock)].weak;
    const quint64 *const filter = weakFilter.data();
    std::vector<uchar> buffer(size_t(qMax<qint64>(readChunk, 4 * qint64(fullSize))));
    const qint64 capacity = qint64(buffer.size());
    uchar *const data = buffer.data();
    qint64 filled = 0;
    qint64 at = 0;   // the windows' start in the buffer
    qint64 base = 0; // the seed offset of the buffer's first byte
    bool ended = false;
    QString failure;
    // Keeps the bytes from the windows' start, reads as many more as fit.
    auto refill = [&]() {
        if (stop && stop->load(std::memory_order_relaxed)) {
            failure = QStringLiteral("the search was stopped");
            return;
        }
        std::memmove(data, data + at, size_t(filled - at));
        base += at;
        filled -= at;
        at = 0;
        while (!ended && filled < capacity) {
            const qint64 got = seed.read(reinterpret_cast<char *>(data + filled), capacity - filled);
            if (got < 0)
                failure = QStringLiteral("the seed could not be read: %1").arg(seed.errorString());
            ended = got <= 0;
            filled += qMax<qint64>(got, 0);
        }
    };

    refill();
    bool full = unfoundFull > 0;
    bool tail = tailBlock >= 0;
    bool fresh = true;  // the sums are to be taken anew at the windows' start
    int predicted = -1; // the block to try first at the windows' start
    RollingChecksum fullSum(data, 0);
    RollingChecksum tailSum(data, 0);
    while ((full || tail) && failure.isEmpty() && !halt) {
        // A window rolls on while the byte after it is there.
        const bool fullWidest = full;
        const quint32 widest = full ? fullSize : tailSize;
        if (at + widest >= filled && !ended) {
            refill();
            continue;
        }
        // The block after a found one most often follows it in the seed too:
        // it is tried there first, with no weak checksum to take.
        if (predicted >= 0) {
            const int next = predicted;
            predicted = -1;
            if (next < index.blockCount() && sources[size_t(next)].fetched()
                && at + index.blockLength(next) <= filled) {
                if (next == tailBlock) {
                    tryTailWindow(data + at, base + at, seedNumber);
                    tail = tail && tailBlock >= 0;
                } else if (full) {
                    const int got = tryFullWindow(index.blocks[size_t(next)].weak, data + at, base + at,
                                                  seedNumber);
                    if (got >= 0) {
                        at += fullSize;
                        predicted = got + 1;
                        full = unfoundFull > 0;
                        continue;
                    }
                }
            }
        }
        // A window longer than what is left of the seed has no more offsets.
        if (full && at + fullSize > filled) {
            full = false;
            continue;
        }
        if (tail && at + tailSize > filled) {
            tail = false;
            continue;
        }
        if (fresh) {
            if (full)
                fullSum = RollingChecksum(data + at, fullSize);
            if (tail)
                tailSum = RollingChecksum(data + at, tailSize);
            fresh = false;
        }
        const qint64 rollable = filled - widest;
        // The loops run at every byte: the position is kept in a register
        // rather than in refill's reach, and each stops once its blocks are
        // found, or at a found block.
        qint64 i = at;
        int found = -1;
        if (full && tail) {
            for (; i < rollable && tailBlock >= 0; ++i) {
                if (Q_UNLIKELY(tailSum.value() == tailWeak)) {
                    tryTailWindow(data + i, base + i, seedNumber);
                    if (halt)
                        break;
                }
                const quint64 weak = fullSum.value();
                if (Q_UNLIKELY(mayBeFull(filter, weak))
                    && ((found = tryFullWindow(weak, data + i, base + i, seedNumber)) >= 0 || halt))
                    break;
                fullSum.roll(data[i], data[i + fullSize]);
                tailSum.roll(data[i], data[i + tailSize]);
            }
        } else if (full) {
            for (; i < rollable; ++i) {
                const quint64 weak = fullSum.value();
                if (Q_UNLIKELY(mayBeFull(filter, weak))
                    && ((found = tryFullWindow(weak, data + i, base + i, seedNumber)) >= 0 || halt))
                    break;
                fullSum.roll(data[i], data[i + fullSize]);
            }
        } else {
            for (; i < rollable && tailBlock >= 0; ++i) {
                if (Q_UNLIKELY(tailSum.value() == tailWeak)) {
                    tryTailWindow(data + i, base + i, seedNumber);
                    if (halt)
                        break;
                }
                tailSum.roll(data[i], data[i + tailSize]);
            }
        }
        if (halt)
            break;
        full = full && unfoundFull > 0;
        tail = tail && tailBlock >= 0;
        if (found >= 0) {
            // The search goes on after a found block rather than inside it: a
            // seed that is mostly the new archive then costs a strong hash a
            // block, not a look at every byte. A block that starts inside a
            // found one is left to the fetch.
            at = i + fullSize;
            predicted = found + 1;
            fresh = true;
            continue;
        }
        at = i;
        if (!ended || at < rollable)
            continue;
        // The seed's last window of the widest size; a narrower one goes on.
        if (fullWidest) {
            if (full && mayBeFull(filter, fullSum.value()))
                tryFullWindow(fullSum.value(), data + at, base + at, seedNumber);
            full = false;
        } else {
            if (tail && tailSum.value() == tailWeak)
                tryTailWindow(data + at, base + at, seedNumber);
            tail = false;
        }
    }
    if (failure.isEmpty() && stop && stop->load(std::memory_order_relaxed))
        failure = QStringLiteral("the search was stopped");
    else if (failure.isEmpty() && halt)
        qInfo().noquote() << "Seed" << seedNumber << "given up:" << strongMisses
                          << "windows matched a block's weak checksum but not its strong hash";
    stopFlag = nullptr;
    return failure;
}

QString scanSeeds(BlockMatcher &matcher, const QStringList &seedPaths, const std::atomic<bool> &stop)
{
    for (int number = 0; number < seedPaths.size(); ++number) {
        QFile file(seedPaths[number]);
        if (!file.open(QIODevice::ReadOnly)) {
            qInfo().noquote() << "Seed not read:" << seedPaths[number] << file.errorString();
            continue;
        }
        const QString refusal = matcher.scan(file, number, &stop);
        if (stop)
            return QStringLiteral("the search of the seeds was stopped");
        // Blocks it gave before failing would be copied from it later: all must be readable.
        if (!refusal.isEmpty())
            return QStringLiteral("a seed could not be read: %1").arg(refusal);
    }
    return QString();
}
