#ifndef BLOCK_RULES_H
#define BLOCK_RULES_H

// The decisions of an update put together from blocks: whether to try it,
// how long the index file may be, whether the seeds give enough, and what a
// reply to a block range means. Anything these refuse sends the run to the
// whole download.

#include "download/fetch_ranges.h"

#include <QByteArray>
#include <QString>

// At most this many range requests an update; they run one after another,
// so each costs a round trip.
constexpr int maxBlockRanges = 64;

// Whether a listing line names the installer's block index (the file name
// indexName, as a link's text or target; case respected).
bool isBlockIndexLine(const QString &line, const QString &indexName);

// Whether to try blocks at all: the listing names the index and there is a
// seed to take blocks from.
bool useBlockIndex(bool indexListed, int seedCount);

// Whether the seeds give enough to be worth the range requests: a block at
// least.
bool worthFetchingBlocks(qint64 reusedBytes);

// Whether a reply with status and Content-Range header contentRange carries
// exactly the bytes asked of an archive of archiveLength: a 200 (the whole
// file), another range or another length is not usable.
bool isBlockRangeReply(int status, const QByteArray &contentRange, const ByteRange &asked,
                       qint64 archiveLength);

#endif
