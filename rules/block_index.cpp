/*
 * Builds, serializes and parses the block index. The archive is cut into blockSize pieces, each
 * with a weak checksum and a BLAKE2b-512 strong hash, and the whole archive also gets a
 * BLAKE2b-512. The serialized form is a magic, then little-endian format version, block size and
 * archive length, then the 64-byte archive hash, then one entry per block. parseBlockIndex checks
 * every header field and the total size before reading any entry.
 */
#include "rules/block_index.h"

#include "rules/rolling_checksum.h"
#include "rules/archive_hash.h"

#include <QIODevice>
#include <QtEndian>

#include <openssl/evp.h>

#include <algorithm>

namespace {

const QByteArray magic = QByteArrayLiteral("UPDBLOCK");
constexpr quint32 formatVersion = 1;

// Little-endian, matching the qFromLittleEndian reads in parseBlockIndex.
void append(QByteArray *out, quint32 value)
{
    uchar bytes[4];
    qToLittleEndian(value, bytes);
    out->append(reinterpret_cast<const char *>(bytes), 4);
}

void append(QByteArray *out, quint64 value)
{
    uchar bytes[8];
    qToLittleEndian(value, bytes);
    out->append(reinterpret_cast<const char *>(bytes), 8);
}

// Until size bytes or the end: a read may return fewer.
qint64 readFully(QIODevice &device, char *data, qint64 size)
{
    // Returns -1 on a read error, else the bytes read, which are fewer than size when a read
    // returns nothing.
    qint64 done = 0;
    while (done < size) {
        const qint64 got = device.read(data + done, size - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

int blockCountFor(qint64 length, quint32 blockSize)
{
    // Rounds up: a 100-byte archive in blocks of 64 has 2, the second 36 bytes long; length 0
    // gives 0 blocks.
    return int((length + blockSize - 1) / blockSize);
}

qint64 blockIndexSizeCap(qint64 archiveLength)
{
    // The smallest block size gives the most entries, so this is the largest index any valid
    // header for this length allows, capped at maxBlockIndexFileSize.
    return qMin(maxBlockIndexFileSize,
                blockIndexHeaderSize
                    + qint64(blockIndexEntrySize) * blockCountFor(archiveLength, minBlockSize));
}

quint32 blockSizeFor(qint64 length)
{
    // Doubles until the count fits maxBlockCount or maxBlockSize is reached, which ends the loop
    // even for an archive too long to fit. Example: an archive needing 3 × maxBlockCount blocks at
    // the default size gets four times the default, if that is within maxBlockSize.
    quint32 size = defaultBlockSize;
    while (size < maxBlockSize && blockCountFor(length, size) > maxBlockCount)
        size *= 2;
    return size;
}

StrongHash strongHash(const uchar *data, quint32 size)
{
    // OpenSSL's BLAKE2b, as for the whole archive: about twice libsodium's speed.
    unsigned char digest[EVP_MAX_MD_SIZE];
    StrongHash hash{};
    // On a failed digest the hash is left zero-filled.
    if (EVP_Digest(data, size, digest, nullptr, EVP_blake2b512(), nullptr) == 1)
        std::copy(digest, digest + hash.size(), hash.begin());
    return hash;
}

QString buildBlockIndex(QIODevice &archive, quint32 blockSize, BlockIndex *index)
{
    if (blockSize < minBlockSize || blockSize > maxBlockSize)
        return QStringLiteral("the block size %1 is outside %2 to %3")
            .arg(blockSize)
            .arg(minBlockSize)
            .arg(maxBlockSize);
    ArchiveHash archiveHash;
    if (!archiveHash.start())
        return QStringLiteral("the archive's hash could not be started");
    BlockIndex built;
    built.blockSize = blockSize;
    QByteArray block(int(blockSize), '\0');
    // Only the last block may be short; a short or empty read ends the loop. Each block also feeds
    // the archive hash, so one pass gives the entries and the whole digest.
    for (;;) {
        const qint64 got = readFully(archive, block.data(), blockSize);
        if (got < 0)
            return QStringLiteral("the archive could not be read: %1").arg(archive.errorString());
        if (got == 0)
            break;
        const auto *bytes = reinterpret_cast<const uchar *>(block.constData());
        built.blocks.push_back({weakChecksum(bytes, quint32(got)), strongHash(bytes, quint32(got))});
        archiveHash.add(block.constData(), got);
        built.archiveLength += got;
        // Checked after each block, so at most one block beyond the limit is read before refusing.
        if (built.archiveLength > maxIndexedArchiveLength)
            return QStringLiteral("the archive is larger than 1 TiB");
        if (got < blockSize)
            break;
    }
    built.archiveHash = archiveHash.finish();
    if (built.archiveHash.isEmpty())
        return QStringLiteral("the archive's hash could not be taken");
    *index = std::move(built);
    return QString();
}

QByteArray serializeBlockIndex(const BlockIndex &index)
{
    QByteArray out = magic;
    out.reserve(blockIndexHeaderSize + blockIndexEntrySize * index.blockCount());
    append(&out, formatVersion);
    append(&out, index.blockSize);
    append(&out, quint64(index.archiveLength));
    out += index.archiveHash;
    for (const BlockEntry &entry : index.blocks) {
        append(&out, entry.weak);
        out.append(reinterpret_cast<const char *>(entry.strong.data()), int(entry.strong.size()));
    }
    return out;
}

// Each check guards the next: the block size must be in range before blockCountFor divides by it,
// and the length before the count and size cap are derived. The data after the header must hold
// exactly the count of whole entries that the length implies.
QString parseBlockIndex(const QByteArray &bytes, BlockIndex *index)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < blockIndexHeaderSize)
        return QStringLiteral("it is %1 bytes, shorter than the %2-byte header")
            .arg(size)
            .arg(blockIndexHeaderSize);
    if (!bytes.startsWith(magic))
        return QStringLiteral("it does not begin with %1").arg(QString::fromLatin1(magic));
    const quint32 version = qFromLittleEndian<quint32>(data + 8);
    if (version != formatVersion)
        return QStringLiteral("it is in format version %1, not %2").arg(version).arg(formatVersion);
    const quint32 blockSize = qFromLittleEndian<quint32>(data + 12);
    if (blockSize < minBlockSize || blockSize > maxBlockSize)
        return QStringLiteral("its block size %1 is outside %2 to %3")
            .arg(blockSize)
            .arg(minBlockSize)
            .arg(maxBlockSize);
    const quint64 length = qFromLittleEndian<quint64>(data + 16);
    if (length > quint64(maxIndexedArchiveLength))
        return QStringLiteral("it describes an archive of %1 bytes, larger than 1 TiB").arg(length);
    if (blockCountFor(qint64(length), blockSize) > maxBlockCount)
        return QStringLiteral(
                   "a %1-byte archive in blocks of %2 has more than the %3 blocks an index may list")
            .arg(length)
            .arg(blockSize)
            .arg(maxBlockCount);
    const qint64 cap = blockIndexSizeCap(qint64(length));
    if (size > cap)
        return QStringLiteral("it is %1 bytes, more than the %2 an index of a %3-byte archive can be")
            .arg(size)
            .arg(cap)
            .arg(length);
    const qint64 entriesSize = size - blockIndexHeaderSize;
    if (entriesSize % blockIndexEntrySize != 0)
        return QStringLiteral("it ends %1 bytes into a block entry").arg(entriesSize % blockIndexEntrySize);
    const int count = int(entriesSize / blockIndexEntrySize);
    const int expected = blockCountFor(qint64(length), blockSize);
    if (count != expected)
        return QStringLiteral("it lists %1 blocks where a %2-byte archive in blocks of %3 has %4")
            .arg(count)
            .arg(length)
            .arg(blockSize)
            .arg(expected);

    BlockIndex parsed;
    parsed.blockSize = blockSize;
    parsed.archiveLength = qint64(length);
    // After the 24 bytes of magic, version, block size and length.
    parsed.archiveHash = bytes.mid(24, 64);
    parsed.blocks.resize(size_t(count));
    const uchar *at = data + blockIndexHeaderSize;
    for (BlockEntry &entry : parsed.blocks) {
        // An entry holds its weak checksum in the first 8 bytes and its strong hash in the rest.
        entry.weak = qFromLittleEndian<quint64>(at);
        std::copy(at + 8, at + blockIndexEntrySize, entry.strong.begin());
        at += blockIndexEntrySize;
    }
    *index = std::move(parsed);
    return QString();
}
