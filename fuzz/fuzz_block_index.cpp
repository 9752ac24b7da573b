// The block index beside an installer, as a run reads it from the server:
// whatever the reader accepts is consistent with the length it describes and
// written back byte for byte the same.
#include "rules/block_index.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    BlockIndex index;
    if (!parseBlockIndex(bytes, &index).isEmpty())
        return 0;
    check(index.blockSize >= minBlockSize && index.blockSize <= maxBlockSize);
    check(index.archiveLength >= 0 && index.archiveLength <= maxIndexedArchiveLength);
    check(index.blockCount() == blockCountFor(index.archiveLength, index.blockSize));
    check(qint64(size) <= blockIndexSizeCap(index.archiveLength));
    check(index.archiveHash.size() == 64);
    if (index.blockCount() > 0)
        check(index.blockLength(index.blockCount() - 1) > 0);
    check(serializeBlockIndex(index) == bytes);
    return 0;
}
