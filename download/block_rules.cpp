/*
 * Judges each decision about building an update from blocks: whether a listing line names the
 * block index, whether blocks are worth trying, how long the index file must be, and whether a
 * range reply fits. Each check answers with a bool or -1, so a refusal needs no error state.
 */
#include "download/block_rules.h"
#include "download/block_index.h"
#include "update/listing_match.h"

#include <QtEndian>

namespace {

// Decimal digits only, at most 18 of them (no overflow); -1 otherwise.
qint64 plainNumber(const QByteArray &text)
{
    // Empty text and text longer than 18 characters are both refused before any digit is read.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        // Builds the value one digit at a time, for example "206" becomes 2, then 20, then 206.
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

bool isBlockIndexLine(const QString &line, const QString &indexName)
{
    // White space is dropped first, so "name </a>" still matches; the name must be followed
    // directly by the end of a link text or by a closing quote.
    const QString compact = withoutWhiteSpace(line);
    return compact.contains(indexName + QStringLiteral("</a>"))
        || compact.contains(indexName + QLatin1Char('"'));
}

bool useBlockIndex(bool indexListed, int seedCount)
{
    return indexListed && seedCount > 0;
}

qint64 blockIndexFileSize(const QByteArray &head)
{
    // The header holds an 8-byte magic, then little-endian fields: the version at byte 8, the
    // block size at 12 and the 64-bit archive length at 16.
    if (head.size() < blockIndexHeaderSize || !head.startsWith("UPDBLOCK"))
        return -1;
    const auto *bytes = reinterpret_cast<const uchar *>(head.constData());
    const quint32 version = qFromLittleEndian<quint32>(bytes + 8);
    const quint32 blockSize = qFromLittleEndian<quint32>(bytes + 12);
    const quint64 length = qFromLittleEndian<quint64>(bytes + 16);
    if (version != 1 || blockSize < minBlockSize || blockSize > maxBlockSize
        || length > quint64(maxIndexedArchiveLength))
        return -1;
    // The expected file size is the header plus one entry per block, so 10 blocks give the header
    // plus 10 entries.
    return blockIndexHeaderSize + qint64(blockCountFor(qint64(length), blockSize)) * blockIndexEntrySize;
}

bool worthFetchingBlocks(qint64 reusedBytes)
{
    return reusedBytes > 0;
}

bool isBlockRangeReply(int status, const QByteArray &contentRange, const ByteRange &asked,
                       qint64 archiveLength)
{
    if (status != 206 || !contentRange.startsWith("bytes "))
        return false;
    const QByteArray spec = contentRange.mid(6).trimmed();
    const int dash = spec.indexOf('-');
    const int slash = spec.indexOf('/');
    // The slash must come after the dash, so "bytes 5/10-20" is refused.
    if (dash < 0 || slash < dash)
        return false;
    const QByteArray total = spec.mid(slash + 1);
    // Content-Range gives an inclusive last byte, while asked.end is exclusive: a request for
    // {100, 200} needs "bytes 100-199/…". A total of "*" (length unknown) is accepted too.
    return plainNumber(spec.left(dash)) == asked.begin
        && plainNumber(spec.mid(dash + 1, slash - dash - 1)) == asked.end - 1
        && (total == "*" || plainNumber(total) == archiveLength);
}
