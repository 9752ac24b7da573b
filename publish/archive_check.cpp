/*
 * Checks an archive before it is published, the way the updater will unpack it. archiveRefusal
 * rejects a path that is not a file and an archive whose first bytes are neither zip nor 7z. It
 * then has the archiver test the archive whole and list it, with that type forced each time.
 * topLevelFiles picks, from the technical listing, the plain files outside any folder. runArchiver
 * turns a nonzero exit code into a reason, so a failure in either step stops the checks.
 */
#include "publish/archive_check.h"

#include "publish/archiver_run.h"
#include "rules/archive_type.h"

#include <QFileInfo>

namespace {

// A test or listing of the archive; the exit code is the archiver's finding.
QString runArchiver(const QString &archiver, const QStringList &arguments, QByteArray *output)
{
    int exitCode = 0;
    const QString failure = runArchiverToEnd(archiver, arguments, QString(), output, &exitCode);
    if (!failure.isEmpty() || exitCode == 0)
        return failure;
    return QStringLiteral("the archiver cannot unpack it (exit code %1)").arg(exitCode);
}

} // namespace

QStringList topLevelFiles(const QByteArray &technicalListing)
{
    QStringList files;
    // Entries follow the line of dashes, one block of "Key = value" lines each.
    const int start = technicalListing.indexOf("\n----------");
    if (start < 0)
        return files;
    QString path;
    bool folder = false;
    // Keeps the block's path when it is not a folder and holds no separator: "app.exe" is kept,
    // "bin/app.exe" is not.
    auto finish = [&]() {
        if (!path.isEmpty() && !folder && !path.contains(QLatin1Char('/'))
            && !path.contains(QLatin1Char('\\')))
            files << path;
        path.clear();
        folder = false;
    };
    const QList<QByteArray> lines = technicalListing.mid(start + 1).split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty()) {
            finish();
        } else if (line.startsWith("Path = ")) {
            // A new Path also closes the previous block, in case no blank line separated them.
            finish();
            path = QString::fromUtf8(line.mid(7));
        } else if (line == "Folder = +" || line.startsWith("Attributes = D")) {
            folder = true;
        }
    }
    finish();
    return files;
}

QString archiveRefusal(const QString &archiver, const QString &archivePath, const QString &productExe)
{
    if (!QFileInfo(archivePath).isFile())
        return QStringLiteral("the archive %1 is not a file").arg(archivePath);
    // The updater unpacks only what its first bytes say is a zip or 7z archive, as that type.
    QByteArray firstBytes;
    const ArchiveType type = archiveTypeOfFile(archivePath, &firstBytes);
    if (type == ArchiveType::Other)
        return QStringLiteral("the archive %1 is neither a zip nor a 7z archive (its first bytes: %2)")
            .arg(archivePath, firstBytesText(firstBytes));
    const QString typeSwitch = archiverTypeSwitch(type);
    QByteArray output;
    // An empty -p makes an encrypted archive fail rather than prompt for a password. The listing
    // runs only after the test passes, and it overwrites output.
    QString failure = runArchiver(
        archiver, {QStringLiteral("t"), typeSwitch, QStringLiteral("-p"), QStringLiteral("-bd"), archivePath},
        &output);
    if (failure.isEmpty())
        failure = runArchiver(archiver,
                              {QStringLiteral("l"), typeSwitch, QStringLiteral("-slt"), QStringLiteral("-p"),
                               QStringLiteral("-bd"), archivePath},
                              &output);
    if (!failure.isEmpty())
        return QStringLiteral("the archive %1: %2").arg(archivePath, failure);
    if (!topLevelFiles(output).contains(productExe))
        return QStringLiteral("the archive %1 does not hold %2 at its top level")
            .arg(archivePath, productExe);
    return QString();
}
