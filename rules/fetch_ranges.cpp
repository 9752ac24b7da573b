/*
 * Turns a block plan into byte ranges to request: adjacent fetched blocks join into one range,
 * then the narrowest gaps are closed until at most maxRanges remain.
 */
#include "rules/fetch_ranges.h"

#include <algorithm>

QVector<ByteRange> fetchRanges(const std::vector<BlockSource> &plan, quint32 blockSize, qint64 archiveLength,
                               int maxRanges)
{
    QVector<ByteRange> runs;
    for (size_t block = 0; block < plan.size(); ++block) {
        if (!plan[block].fetched())
            continue;
        const qint64 begin = qint64(block) * blockSize;
        // The last block may be short, so its end is clamped to the archive length.
        const qint64 end = qMin(begin + blockSize, archiveLength);
        if (!runs.isEmpty() && runs.last().end == begin)
            runs.last().end = end;
        else
            runs.append({begin, end});
    }
    // A maxRanges below 1 counts as 1; excess is the number of gaps to close, e.g. 5 runs with
    // maxRanges 3 close 2 gaps.
    const int excess = runs.size() - qMax(maxRanges, 1);
    if (excess <= 0)
        return runs;

    // The gaps after each range but the last, smallest first, earlier first among equals.
    std::vector<int> gaps(size_t(runs.size() - 1));
    for (size_t gap = 0; gap < gaps.size(); ++gap)
        gaps[gap] = int(gap);
    // stable_sort keeps the earlier gap first among equal widths.
    std::stable_sort(gaps.begin(), gaps.end(), [&runs](int left, int right) {
        return runs[left + 1].begin - runs[left].end < runs[right + 1].begin - runs[right].end;
    });
    std::vector<bool> closed(gaps.size(), false);
    for (int i = 0; i < excess; ++i)
        closed[size_t(gaps[size_t(i)])] = true;

    // runs has at least two entries here, since excess is positive.
    QVector<ByteRange> merged{runs.first()};
    for (int range = 1; range < runs.size(); ++range) {
        if (closed[size_t(range - 1)])
            merged.last().end = runs[range].end;
        else
            merged.append(runs[range]);
    }
    return merged;
}
