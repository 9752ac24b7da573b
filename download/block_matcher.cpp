/*
 * Searches seed streams for the blocks a block index describes. The constructor files each
 * full-size block three ways: two bits in a blocked Bloom filter, a count per weak checksum, and a
 * map from weak checksum plus strong hash to block numbers. A shorter last block is kept apart as
 * tailBlock. scan rolls a full-size window and, while the tail is unfound, a tail-size window over
 * the seed. A filter hit goes on to the maps and a strong hash, and a match records the seed
 * number and offset in sources and adds to reused. Found blocks leave the maps, so later offsets
 * and seeds look only for what remains.
 */
#include "download/block_matcher.h"

#include "download/rolling_checksum.h"

#include <QIODevice>

#include <cstring>

namespace {

// Seed bytes read at a time.
constexpr qint64 readChunk = 8 * 1024 * 1024;

} // namespace

size_t BlockMatcher::ContentHash::operator()(const Content &content) const
{
    // memcpy reads the strong hash's first 8 bytes without an unaligned access; they are mixed
    // with the weak checksum.
    quint64 head;
    std::memcpy(&head, content.strong.data(), sizeof head);
    return size_t(head ^ content.weak);
}

// sources starts with one default BlockSource per block, seed -1, meaning fetched until a scan
// finds it.
BlockMatcher::BlockMatcher(const BlockIndex &index)
    : index(index),
      sources(index.blocks.size()),
      weakFilter(size_t(1) << weakFilterWordBits)
{
    for (int block = 0; block < index.blockCount(); ++block) {
        const BlockEntry &entry = index.blocks[size_t(block)];
        // Only a last block can be shorter than blockSize. It stays out of the filter and maps
        // because its window has another width.
        if (index.blockLength(block) < index.blockSize) {
            tailBlock = block;
            continue;
        }
        const FilterProbe probe = filterProbe(entry.weak);
        weakFilter[probe.word] |= probe.bits;
        ++unfoundByWeak[entry.weak];
        // Blocks of equal content share one key, so a single match gives all of them the same
        // source.
        unfoundByContent[{entry.weak, entry.strong}].push_back(block);
        ++unfoundFull;
    }
}

void BlockMatcher::tryFullWindow(quint64 weak, const uchar *window, qint64 offset, int seedNumber)
{
    // The weak count is checked before the costly strong hash, so filter false positives stop
    // here.
    const auto byWeak = unfoundByWeak.find(weak);
    if (byWeak == unfoundByWeak.end())
        return;
    const auto byContent = unfoundByContent.find({weak, strongHash(window, index.blockSize)});
    if (byContent == unfoundByContent.end())
        return;
    // Every block of this content gets the offset. Three equal 64 KiB blocks add 196608 to reused.
    for (int block : byContent->second) {
        sources[size_t(block)] = {seedNumber, offset};
        reused += index.blockSize;
    }
    const int found = int(byContent->second.size());
    unfoundFull -= found;
    // Other blocks with this weak checksum but another strong hash keep the count above zero and
    // stay searchable.
    if ((byWeak->second -= found) == 0)
        unfoundByWeak.erase(byWeak);
    unfoundByContent.erase(byContent);
}

void BlockMatcher::tryTailWindow(const uchar *window, qint64 offset, int seedNumber)
{
    const quint32 length = index.blockLength(tailBlock);
    if (strongHash(window, length) != index.blocks[size_t(tailBlock)].strong)
        return;
    sources[size_t(tailBlock)] = {seedNumber, offset};
    reused += length;
    // -1 marks the tail as found, which ends the tail loops.
    tailBlock = -1;
}

QString BlockMatcher::scan(QIODevice &seed, int seedNumber)
{
    if (unfoundFull == 0 && tailBlock < 0)
        return QString(); // not a byte read when earlier seeds held everything
    const quint32 fullSize = index.blockSize;
    const quint32 tailSize = tailBlock < 0 ? 0 : index.blockLength(tailBlock);
    const quint64 tailWeak = tailBlock < 0 ? 0 : index.blocks[size_t(tailBlock)].weak;
    const quint64 *const filter = weakFilter.data();
    // The buffer holds at least 8 MiB and at least four full blocks; with 16 MiB blocks it is 64
    // MiB.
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
        // The unconsumed bytes move to the buffer's front. base keeps base + i the seed offset
        // counted from where reading started.
        std::memmove(data, data + at, size_t(filled - at));
        base += at;
        filled -= at;
        at = 0;
        while (!ended && filled < capacity) {
            const qint64 got = seed.read(reinterpret_cast<char *>(data + filled), capacity - filled);
            // A read error ends the reading, but the windows still run over the bytes already
            // read. The reason is returned at the end, and blocks found meanwhile stay.
            if (got < 0)
                failure = QStringLiteral("the seed could not be read: %1").arg(seed.errorString());
            ended = got <= 0;
            filled += qMax<qint64>(got, 0);
        }
    };

    refill();
    // A seed shorter than a window never tries that window.
    bool full = unfoundFull > 0 && filled >= fullSize;
    bool tail = tailBlock >= 0 && filled >= tailSize;
    RollingChecksum fullSum(data, full ? fullSize : 0);
    RollingChecksum tailSum(data, tail ? tailSize : 0);
    while (full || tail) {
        // A window rolls on while the byte after it is there.
        const bool fullWidest = full;
        const quint32 widest = full ? fullSize : tailSize;
        if (at + widest >= filled && !ended)
            refill();
        // rollable is the last start whose next byte, data[i + widest], is in the buffer. The
        // narrower tail window's next byte is then present too.
        const qint64 rollable = filled - widest;
        // The loops run at every byte: the position is kept in a register
        // rather than in refill's reach, and each stops once its blocks are found.
        qint64 i = at;
        if (full && tail) {
            for (; i < rollable && unfoundFull > 0 && tailBlock >= 0; ++i) {
                const quint64 weak = fullSum.value();
                if (Q_UNLIKELY(mayBeFull(filter, weak)))
                    tryFullWindow(weak, data + i, base + i, seedNumber);
                if (Q_UNLIKELY(tailSum.value() == tailWeak))
                    tryTailWindow(data + i, base + i, seedNumber);
                fullSum.roll(data[i], data[i + fullSize]);
                tailSum.roll(data[i], data[i + tailSize]);
            }
        } else if (full) {
            for (; i < rollable && unfoundFull > 0; ++i) {
                const quint64 weak = fullSum.value();
                if (Q_UNLIKELY(mayBeFull(filter, weak)))
                    tryFullWindow(weak, data + i, base + i, seedNumber);
                fullSum.roll(data[i], data[i + fullSize]);
            }
        } else {
            for (; i < rollable && tailBlock >= 0; ++i) {
                if (Q_UNLIKELY(tailSum.value() == tailWeak))
                    tryTailWindow(data + i, base + i, seedNumber);
                tailSum.roll(data[i], data[i + tailSize]);
            }
        }
        at = i;
        full = full && unfoundFull > 0;
        tail = tail && tailBlock >= 0;
        // Once the seed has ended and every rollable offset is done, the window at rollable has no
        // byte after it. It is tested once here without rolling.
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
    return failure;
}
