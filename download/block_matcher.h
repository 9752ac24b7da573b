#ifndef BLOCK_MATCHER_H
#define BLOCK_MATCHER_H

// Finds the blocks of a new archive, as its block index describes them, in
// seed files (older archives already on the machine): every byte offset of a
// seed up to a found block is tried with the rolling checksum, and a window
// whose weak checksum matches counts only when its strong hash matches too.
// Seeds are streamed, so memory stays bounded by the index and one read
// buffer.

#include "download/block_index.h"

#include <QMutex>
#include <QStringList>

#include <array>
#include <atomic>
#include <unordered_map>
#include <vector>

class QIODevice;

// Where one block of the new archive comes from.
struct BlockSource
{
    int seed = -1; // the seed's number as given to scan; -1: fetched
    qint64 offset = 0;

    bool fetched() const { return seed < 0; }
    bool operator==(const BlockSource &other) const { return seed == other.seed && offset == other.offset; }
};

class BlockMatcher
{
public:
    explicit BlockMatcher(const BlockIndex &index);

    // Reads seed from its current position to its end; blocks not found in an
    // earlier seed and found here get seedNumber and their offset (from where
    // reading started). An empty string, or why the seed could not be read
    // (or that stop was set, which is looked at before every strong hash and
    // between reads, so a search ends within milliseconds of it). A seed
    // whose windows match weak checksums with other strong hashes more than
    // maxStrongMisses times is given up (what it gave stays): no index can
    // make a search of it take more than about that many strong hashes.
    QString scan(QIODevice &seed, int seedNumber, const std::atomic<bool> *stop = nullptr);

    // One source a block, in the archive's order; once no scan runs.
    const std::vector<BlockSource> &plan() const { return sources; }
    qint64 reusedBytes() const { return reused; }

    // Safe to ask from another thread while a scan runs; a found block's
    // source never changes again, so the plan may be read before the first
    // unfound block. The first block from block on that is not found, that
    // is found, that the seed seedNumber gave (each the block count when there
    // is none); the seed being scanned (-1 before the first).
    int firstUnfound(int block) const;
    int firstFound(int block) const;
    int firstFoundIn(int block, int seedNumber) const;
    int seedBeingScanned() const { return scanning.load(std::memory_order_acquire); }
    int maxStrongMisses() const { return 1024 + index.blockCount(); }

private:
    struct Content
    {
        quint64 weak;
        StrongHash strong;
        bool operator==(const Content &other) const { return weak == other.weak && strong == other.strong; }
    };
    struct ContentHash
    {
        size_t operator()(const Content &content) const;
    };

    // Tested at every offset of a seed, so inline and with one load: two bits
    // of one word a checksum, from one multiplication (a blocked Bloom filter).
    struct FilterProbe
    {
        size_t word;
        quint64 bits;
    };
    static FilterProbe filterProbe(quint64 weak)
    {
        const quint64 mixed = weak * 0x9E3779B97F4A7C15ull;
        return {size_t(mixed >> (64 - weakFilterWordBits)),
                quint64(1) << (mixed >> 44 & 63) | quint64(1) << (mixed >> 38 & 63)};
    }
    static bool mayBeFull(const quint64 *filter, quint64 weak)
    {
        const FilterProbe probe = filterProbe(weak);
        return (filter[probe.word] & probe.bits) == probe.bits;
    }
    // Whether the scan is to end here: stopped, or too many strong hashes missed.
    bool halted() const { return halt; }
    bool takeStrongMiss();
    // When the window is an unfound block, gives it (with any of the same
    // content) and returns the first such block's number; else -1.
    int tryFullWindow(quint64 weak, const uchar *window, qint64 offset, int seedNumber);
    // After a weak match.
    void tryTailWindow(const uchar *window, qint64 offset, int seedNumber);

    const BlockIndex &index;
    std::vector<BlockSource> sources;
    qint64 reused = 0;

    // Blocks of the whole block size not found yet: two bits per weak
    // checksum (cheap to test at every offset), their number per weak
    // checksum, and the blocks by content, so that equal blocks are found all
    // at once. 2^14 words, 128 KiB: stays in cache, and with 16384 blocks
    // (1 GiB) about one offset in 500 goes on to the map.
    static constexpr int weakFilterWordBits = 14;
    std::vector<quint64> weakFilter;
    std::unordered_map<quint64, int> unfoundByWeak;
    std::unordered_map<Content, std::vector<int>, ContentHash> unfoundByContent;
    int unfoundFull = 0;

    // The last block when it is shorter: a window of its own length.
    int tailBlock = -1;

    // Of the scan under way.
    const std::atomic<bool> *stopFlag = nullptr;
    int strongMisses = 0;
    bool halt = false;

    // Guards sources while a scan runs on another thread.
    mutable QMutex sourcesLock;
    std::atomic<int> scanning{-1};
};

// Scans the seed files in order (a seed's number is its place in seedPaths;
// one that cannot be opened gives nothing). Reads every seed whole, seconds a
// GiB, so it runs on a thread of its own; stop ends it early. An empty
// string, or why the seeds cannot be used.
QString scanSeeds(BlockMatcher &matcher, const QStringList &seedPaths, const std::atomic<bool> &stop);

#endif
