/*
 * Small predicates for block transfers: finding a block index in a listing line, deciding whether
 * to use it and fetch blocks, and recognising a partial reply for the range asked.
 */
#include "rules/block_rules.h"
#include "rules/transfer_rules.h"
#include "rules/listing_match.h"

bool isBlockIndexLine(const QString &line, const QString &indexName)
{
    const QString compact = withoutWhiteSpace(line);
    return compact.contains(indexName + QStringLiteral("</a>"))
        || compact.contains(indexName + QLatin1Char('"'));
}

bool useBlockIndex(bool indexListed, int seedCount)
{
    return indexListed && seedCount > 0;
}

bool worthFetchingBlocks(qint64 reusedBytes)
{
    return reusedBytes > 0;
}

bool isBlockRangeReply(int status, const QByteArray &contentRange, const ByteRange &asked,
                       qint64 archiveLength)
{
    // ByteRange end is past the last byte, so the last byte asked is end - 1: a range of begin 0
    // and end 4096 expects bytes 0 to 4095.
    return status == 206 && isAskedRange(contentRange, asked.begin, asked.end - 1, archiveLength);
}
