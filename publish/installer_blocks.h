#ifndef INSTALLER_BLOCKS_H
#define INSTALLER_BLOCKS_H

// The block index published beside an installer (<installer>.blocks): made
// by release, compared with the installer by check. Without one, or with a
// wrong one, the updater downloads the whole installer.

#include <QByteArray>
#include <QString>

class ServerView;

// The index of the archive at archivePath in the published block size, and
// the archive's BLAKE2b-512 as read for it.
QString installerBlockIndex(const QString &archivePath, QByteArray *index, QByteArray *archiveDigest);

struct BlockIndexFinding
{
    enum class State { Matches, Missing, Wrong };
    State state = State::Matches;
    QString reason;
};

// Fetches the index of the installer servedName (a local copy at
// archivePath) and compares it with an index made from that copy.
BlockIndexFinding checkInstallerBlockIndex(ServerView &server, const QString &servedName,
                                           const QString &archivePath);

// The line check prints for a finding, "<product>: ..."; empty when the index matches.
QString blockIndexFindingText(const QString &product, const QString &indexName,
                              const BlockIndexFinding &finding);

#endif
