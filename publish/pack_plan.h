#ifndef PACK_PLAN_H
#define PACK_PLAN_H

// How updater-publish pack lays out an installer archive so that an update
// from blocks reuses it: each file compressed on its own (a changed file
// changes only its own bytes), in blocks of a fixed size within a file (a
// change in the middle of a big file reaches to the end of its block, not of
// the file), files that do not compress stored, and nothing that depends on
// the machine (order, times, permissions), so the same tree gives the same
// bytes.

#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <vector>

// LZMA2 starts a new dictionary every this many bytes of a file. Measured on
// 64 MiB of system files (p7zip 16.02): one block 5.5 MB; blocks of 1, 2, 4
// and 8 MiB 1.53, 1.40, 1.26 and 1.15 times that, while 1 MiB rewritten in
// the middle cost 0.67, 0.77 and 0.89 MB of the archive (1 to 4 MiB).
constexpr int packBlockMiB = 4;
// A vendor's choice (--block-size): larger blocks for data with repeats far
// apart, at the cost of what one change costs.
constexpr int maxPackBlockMiB = 256;
// Read from each file to see whether it compresses.
constexpr int packSampleBytes = 256 * 1024;

struct PackEntry
{
    QString path;          // relative to the packed directory, '/' between folders
    qint64 sampleSize = 0; // bytes read from its start
    qint64 sampleCompressedSize = 0;
};

struct PackPlan
{
    // In the order the archiver is given them; either may be empty.
    QStringList compressed;
    QStringList stored;
};

// Whether a file is stored as it is: its name says it is compressed already,
// or its sample shrank by less than 3 %.
bool storedAsIs(const PackEntry &entry);

// Sorted by path as UTF-16 code units, whatever the locale.
PackPlan packPlan(const std::vector<PackEntry> &entries);

// The archiver's arguments that add the files named in listFile (UTF-8, one
// path a line) to archive, stored or compressed in blocks of blockMiB.
QStringList packArguments(const QString &archive, const QString &listFile, bool stored, int blockMiB);

// Why text is no block size (a whole number of MiB, 1 to maxPackBlockMiB), or
// an empty string and the size.
QString blockSizeRefusal(const QString &text, int *blockMiB);

// The permissions a packed file is given: the same whoever packs it, under
// any umask; executable when its owner may run it.
QFileDevice::Permissions packedFilePermissions(bool ownerExecutable);

#endif
