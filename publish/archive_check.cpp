#include "publish/archive_check.h"

#include "publish/staged_writes.h"
#include "rules/archive_type.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

namespace {

// Large archives take a while to test; an archiver that hangs does not.
constexpr int archiverTimeoutMs = 30 * 60 * 1000;
constexpr int waitStepMs = 200;

// Runs the archiver with stdin closed, so an archive asking for a password
// fails instead of waiting; "-p" gives it an empty one.
QString runArchiver(const QString &archiver, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(archiver, arguments);
    if (!process.waitForStarted())
        return QStringLiteral("the archiver %1 could not be started: %2")
            .arg(archiver, process.errorString());
    // In steps, so a termination signal ends the wait.
    const QDeadlineTimer deadline(archiverTimeoutMs);
    while (!process.waitForFinished(waitStepMs)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (StagedWrites::interrupted() || deadline.hasExpired()) {
            process.kill();
            process.waitForFinished();
            return StagedWrites::interrupted() ? QStringLiteral("interrupted")
                                               : QStringLiteral("the archiver did not finish");
        }
    }
    // Ctrl-C reaches the archiver too; its failure is then no finding.
    if (StagedWrites::interrupted())
        return QStringLiteral("interrupted");
    *output = process.readAll();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("the archiver cannot unpack it (exit code %1)").arg(process.exitCode());
    return QString();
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
