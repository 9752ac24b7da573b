#ifndef FETCH_RANGES_H
#define FETCH_RANGES_H

// Which bytes of a new archive to ask the server for, given where each block
// comes from: a range per run of fetched blocks, fewer when there are too many.

#include "rules/block_matcher.h"

#include <QVector>

struct ByteRange
{
    qint64 begin = 0;
    qint64 end = 0; // past the last byte

    qint64 size() const { return end - begin; }
    bool operator==(const ByteRange &other) const { return begin == other.begin && end == other.end; }
};

// Each run of adjacent fetched blocks is one range, in order. While there are
// more than maxRanges, the smallest gap between two ranges is closed (among
// equal gaps the first): its blocks are fetched too rather than read from a
// seed, since each range costs a request.
QVector<ByteRange> fetchRanges(const std::vector<BlockSource> &plan, quint32 blockSize, qint64 archiveLength,
                               int maxRanges);

#endif
