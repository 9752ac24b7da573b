#ifndef BLOCK_INDEX_H
#define BLOCK_INDEX_H

// The block index published beside an installer archive (<installer>.blocks):
// the archive cut into blocks of one size, each with a weak rolling checksum
// and a strong hash, so that a run can find the blocks it already holds in an
// older archive and fetch only the rest. Its reader, writer and size cap.
//
// Binary, little-endian, nothing before or after:
//   "UPDBLOCK"                 8 bytes
//   format version             u32, 1
//   block size                 u32, 4 KiB to 16 MiB
//   archive length             u64, at most 1 TiB
//   archive BLAKE2b-512        64 bytes
//   per block, in order:
//     weak checksum            u64 (RollingChecksum::value)
//     strong hash              16 bytes (BLAKE2b-512, its first 16 bytes)
// The last block is shorter when the length is not a multiple of the block
// size; an empty archive has no blocks.

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

class QIODevice;

using StrongHash = std::array<uchar, 16>;

struct BlockEntry
{
    quint64 weak = 0;
    StrongHash strong{};
};

struct BlockIndex
{
    quint32 blockSize = 0;
    qint64 archiveLength = 0;
    QByteArray archiveHash; // BLAKE2b-512, 64 bytes
    std::vector<BlockEntry> blocks;

    int blockCount() const { return int(blocks.size()); }
    qint64 blockStart(int block) const { return qint64(block) * blockSize; }
    quint32 blockLength(int block) const
    {
        return quint32(qMin<qint64>(blockSize, archiveLength - blockStart(block)));
    }
};

// 64 KiB: 16384 blocks and 384 KiB of index a GiB of archive.
constexpr quint32 defaultBlockSize = 64 * 1024;
constexpr quint32 minBlockSize = 4 * 1024;
constexpr quint32 maxBlockSize = 16 * 1024 * 1024;
// Keeps block counts within int and offsets far from overflow.
constexpr qint64 maxIndexedArchiveLength = qint64(1) << 40;
constexpr int blockIndexHeaderSize = 88;
constexpr int blockIndexEntrySize = 24;
// An index lists at most this many blocks: 3 MiB of index, 8 GiB of archive
// at the default block size; a larger archive gets larger blocks
// (blockSizeFor). It bounds what a run downloads and holds of an index
// whatever its header claims.
constexpr int maxBlockCount = 128 * 1024;
constexpr qint64 maxBlockIndexFileSize = blockIndexHeaderSize + qint64(blockIndexEntrySize) * maxBlockCount;

// The block size an index of an archive of length bytes is made with: the
// default, doubled while the blocks would be more than maxBlockCount.
quint32 blockSizeFor(qint64 length);

// The number of blocks an archive of length bytes has.
int blockCountFor(qint64 length, quint32 blockSize);
// The largest index any archive of length bytes can have (at the smallest
// block size, within maxBlockCount): a longer one is refused.
qint64 blockIndexSizeCap(qint64 archiveLength);

StrongHash strongHash(const uchar *data, quint32 size);

// Reads the archive from its current position to its end. An empty string on
// success, else why not.
QString buildBlockIndex(QIODevice &archive, quint32 blockSize, BlockIndex *index);
QByteArray serializeBlockIndex(const BlockIndex &index);
// An empty string and the index, or the reason the bytes are no index of this format.
QString parseBlockIndex(const QByteArray &bytes, BlockIndex *index);

#endif
