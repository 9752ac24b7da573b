#ifndef REUSE_PREVIEW_H
#define REUSE_PREVIEW_H

// What release tells the vendor about the next update from blocks: how much
// of the new installer a client holding the previous one fetches, found by
// the updater's own search of that installer for the new block index's
// blocks, and when the archive's layout defeats the reuse.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct ReuseFigures
{
    QString previousVersion; // empty: no previous installer to compare with
    qint64 fetched = 0;      // bytes, the block index included
    qint64 installerSize = 0;
    bool solid7z = false;
};

// More fetched than this share (in percent) is an archive whose layout changes everywhere.
constexpr int reuseDefeatedPercent = 50;

// Whether the archiver's technical listing ("7z l -slt") describes a solid 7z archive.
bool isSolid7z(const QByteArray &technicalListing);

// The lines release prints; none when there is nothing to say.
QStringList reusePreviewLines(const ReuseFigures &figures);

// The figures for the archive at archivePath, published with blockIndex, for
// a client holding previousInstaller (empty or missing: none) of
// previousVersion. Why they could not be made, or an empty string.
QString reuseFigures(const QString &archiver, const QString &archivePath, const QByteArray &blockIndex,
                     const QString &previousInstaller, const QString &previousVersion, ReuseFigures *figures);

// Prints the lines (the share on stdout, warnings on stderr), or on failure a
// note that no share could be told.
void printReusePreview(const ReuseFigures &figures, const QString &failure);

#endif
