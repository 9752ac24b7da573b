/*
 * Runs the archiver as a child process and waits in short steps, so an interrupt or the hour's
 * deadline can kill it. runArchiverToEnd reports only why the archiver did not finish.
 * runArchiverIn also treats a nonzero exit code as a failure and includes the archiver's output in
 * the reason.
 */
#include "publish/archiver_run.h"

#include "publish/staged_writes.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace {

// Packing a few GiB takes a while; an archiver that hangs does not end.
constexpr int archiverTimeoutMs = 60 * 60 * 1000;
// How often the wait checks for an interrupt or the deadline.
constexpr int waitStepMs = 200;

} // namespace

QString runArchiverToEnd(const QString &archiver, const QStringList &arguments, const QString &workingDir,
                         QByteArray *output, int *exitCode)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // Merged so that output also holds the archiver's error messages, which runArchiverIn quotes.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(workingDir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(archiver, arguments);
    if (!process.waitForStarted())
        return QStringLiteral("the archiver %1 could not be started: %2")
            .arg(archiver, process.errorString());
    // In steps, so a termination signal ends the wait.
    const QDeadlineTimer deadline(archiverTimeoutMs);
    while (!process.waitForFinished(waitStepMs) && process.state() != QProcess::NotRunning) {
        if (StagedWrites::interrupted() || deadline.hasExpired()) {
            process.kill();
            // Waits for the killed archiver to end before returning.
            process.waitForFinished();
            return StagedWrites::interrupted() ? QStringLiteral("interrupted")
                                               : QStringLiteral("the archiver did not finish");
        }
    }
    // An interrupt that arrives just as the archiver ends still wins, and its output is not read.
    if (StagedWrites::interrupted())
        return QStringLiteral("interrupted");
    *output = process.readAll();
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString();
}

QString runArchiverIn(const QString &archiver, const QStringList &arguments, const QString &workingDir,
                      QByteArray *output)
{
    int exitCode = 0;
    const QString failure = runArchiverToEnd(archiver, arguments, workingDir, output, &exitCode);
    if (!failure.isEmpty() || exitCode == 0)
        return failure;
    // Exit code 2 gives "the archiver failed (exit code 2): " followed by the trimmed output.
    return QStringLiteral("the archiver failed (exit code %1): %2")
        .arg(exitCode)
        .arg(QString::fromLocal8Bit(*output).trimmed());
}
