/*
 * Makes and checks the block index published beside an installer. installerBlockIndex builds one
 * with a block size chosen from the installer's size and serializes it. checkInstallerBlockIndex
 * fetches the served index and parses it, then rebuilds an index from the local copy using the
 * published block size, so both describe the same blocks. It compares the two field by field, and
 * its finding tells Missing (not fetched) apart from Wrong (unparseable, local read failed, or
 * differing).
 */
#include "publish/installer_blocks.h"

#include "rules/block_index.h"
#include "publish/regular_file.h"
#include "publish/server_view.h"
#include "rules/update_names.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString indexOfFile(const QString &archivePath, quint32 blockSize, BlockIndex *index)
{
    QFile archive;
    const QString failure = openRegularFile(archivePath, &archive);
    return failure.isEmpty() ? buildBlockIndex(archive, blockSize, index) : failure;
}

// What of the published index differs from the installer's own.
QString difference(const BlockIndex &published, const BlockIndex &actual)
{
    // Length is compared first, then the whole-archive hash, then each block. The first difference
    // found is the one reported.
    if (published.archiveLength != actual.archiveLength)
        return QStringLiteral("it describes %1 bytes, the installer has %2")
            .arg(published.archiveLength)
            .arg(actual.archiveLength);
    if (published.archiveHash != actual.archiveHash)
        return QStringLiteral("its BLAKE2b-512 is not the installer's");
    for (int block = 0; block < actual.blockCount(); ++block) {
        const BlockEntry &left = published.blocks[size_t(block)];
        const BlockEntry &right = actual.blocks[size_t(block)];
        // A block differs when either its weak or its strong checksum differs. The reported number
        // counts from 0.
        if (left.weak != right.weak || left.strong != right.strong)
            return QStringLiteral("the checksums of block %1 are not the installer's").arg(block);
    }
    return QString();
}

} // namespace

QString installerBlockIndex(const QString &archivePath, QByteArray *index, QByteArray *archiveDigest)
{
    BlockIndex built;
    // The block size follows from the file's size on disk, read before the file is opened.
    const QString failure = indexOfFile(archivePath, blockSizeFor(QFileInfo(archivePath).size()), &built);
    if (!failure.isEmpty())
        return QStringLiteral("the block index could not be made: %1").arg(failure);
    *index = serializeBlockIndex(built);
    *archiveDigest = built.archiveHash;
    return QString();
}

BlockIndexFinding checkInstallerBlockIndex(ServerView &server, const QString &servedName,
                                           const QString &archivePath)
{
    using State = BlockIndexFinding::State;
    QByteArray bytes;
    // Any failure to fetch the index counts as Missing, which check only warns about.
    QString failure = server.file(servedName + UpdateNames::blockIndexSuffix, &bytes);
    if (!failure.isEmpty())
        return {State::Missing, failure};
    BlockIndex published;
    // An index that is served but cannot be parsed is Wrong, which fails the check.
    failure = parseBlockIndex(bytes, &published);
    if (!failure.isEmpty())
        return {State::Wrong, failure};
    BlockIndex actual;
    // Using the published block size makes the rebuilt blocks line up with the published ones. A
    // failure to read the local copy also counts as Wrong.
    failure = indexOfFile(archivePath, published.blockSize, &actual);
    if (!failure.isEmpty())
        return {State::Wrong, failure};
    failure = difference(published, actual);
    return {failure.isEmpty() ? State::Matches : State::Wrong, failure};
}

QString blockIndexFindingText(const QString &product, const QString &indexName,
                              const BlockIndexFinding &finding)
{
    switch (finding.state) {
    case BlockIndexFinding::State::Missing:
        return QStringLiteral(
                   "%1: warning: no block index (%2), so the updater downloads the whole installer; "
                   "releases published before block indexes have none")
            .arg(product, finding.reason);
    case BlockIndexFinding::State::Wrong:
        return QStringLiteral(
                   "%1: %2 does not describe the installer: %3; the updater would download the whole "
                   "installer")
            .arg(product, indexName, finding.reason);
    case BlockIndexFinding::State::Matches:
        break;
    }
    return QString();
}
