#include "installer/zip7z.h"

#include "app/step_log.h"
#include "app/support_log.h"
#include "app/termination_signals.h"
#include "rules/archive_type.h"
#include "rules/archiver_names.h"
#include "installer/install_plan.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QResource>
#include <QSaveFile>

#include <cstring>

namespace {

constexpr int archiverStartLimitMs = 30000;
constexpr int archiverFinishLimitMs = 6000000;
// How soon a termination signal ends a running archiver.
constexpr int signalCheckMs = 100;

// The compiled-in bytes of an archiver file. Stored uncompressed (see
// resources/CMakeLists.txt), they are used in place rather than copied.
QByteArray compiledIn(const QString &source)
{
    const QResource resource(source);
    if (!resource.isValid())
        return QByteArray();
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), int(resource.size()));
}

// Compared a block at a time, so checking the pair before every unpack
// allocates and copies next to nothing.
bool hasContents(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() != contents.size())
        return false;
    char block[64 * 1024];
    qint64 offset = 0;
    while (offset < contents.size()) {
        const qint64 length = file.read(block, sizeof block);
        if (length <= 0 || length > contents.size() - offset
            || std::memcmp(block, contents.constData() + offset, size_t(length)) != 0)
            return false;
        offset += length;
    }
    return file.read(block, 1) == 0;
}

// Written under a temporary name and renamed over the target, so the archiver
// is never half written. A link at the target is replaced, never followed.
bool placeFile(const QString &target, const QByteArray &contents, bool executable, QString *error)
{
    const QFileInfo existing(target);
    if (existing.isSymLink() || (existing.exists() && !existing.isWritable()))
        QFile::remove(target);
    QSaveFile file(target);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
        | QFile::ReadOther;
    if (executable)
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QFile::setPermissions(target, permissions);
    return true;
}

} // namespace

bool Zip7z::checkFiles(const QString &directory, QString *failure)
{
    failure->clear();
    // A failure to make it shows as the first file that cannot be written.
    QDir().mkpath(directory);
    for (const QString &name : archiverFileNames()) {
        const QString target = directory + QLatin1Char('/') + name;
        qCDebug(SupportLog::archiverFile) << target;
        const QString source = QStringLiteral(":/exe/") + name;
        const QByteArray contents = compiledIn(source);
        // Only the compiled-in pair may run, never a file left or put in its place.
        const bool runnable = name != archiverProgramName() || QFileInfo(target).isExecutable();
        if (runnable && hasContents(target, contents))
            continue;
        qCDebug(SupportLog::archiverSource) << source;
        QString error;
        const bool placed = !contents.isEmpty()
            && placeFile(target, contents, name == archiverProgramName(), &error);
        qCDebug(SupportLog::archiverFileWritten) << placed;
        if (!placed && failure->isEmpty())
            *failure = tr("The archiver could not be written to %1: %2")
                           .arg(QDir::toNativeSeparators(target), error);
    }
    return failure->isEmpty();
}

bool Zip7z::extract(const QString &archivePath, const QString &destinationDir, const QString &archiverDir,
                    QString *outputText, QString *failure)
{
    *outputText = QString();
    // Told before anything is placed or run: only a zip or 7z archive gets that far.
    QByteArray firstBytes;
    const ArchiveType type = archiveTypeOfFile(archivePath, &firstBytes);
    if (type == ArchiveType::Other) {
        *failure = tr("The installer is neither a zip nor a 7z archive (its first bytes: %1).")
                       .arg(firstBytesText(firstBytes));
        return false;
    }
    if (!checkFiles(archiverDir, failure))
        return false;

    // The archiver loads every library in Codecs/ and Formats/ beside itself,
    // so it runs only from a directory no one else can write to.
    const QString program = archiverDir + QLatin1Char('/') + archiverProgramName();
    logStep(Step::UnpackStarted, program);
    QProcess archiver;
    // Nothing is ever typed in: an archive that asks (a password) fails at once.
    archiver.setStandardInputFile(QProcess::nullDevice());
    archiver.start(program, archiverArguments(archivePath, destinationDir, type), QIODevice::ReadWrite);
    archiver.waitForStarted(archiverStartLimitMs);
    // Waited for in slices, so a termination signal ends the archiver at once
    // rather than after it (the event loop that would hear of it is blocked here).
    const QDeadlineTimer finishLimit(archiverFinishLimitMs);
    while (archiver.state() != QProcess::NotRunning && !finishLimit.hasExpired()) {
        if (terminationRequested()) {
            archiver.kill();
            archiver.waitForFinished();
            qInfo() << "Ended the archiver on a termination signal";
            *failure = tr("The unpack was stopped.");
            return false;
        }
        archiver.waitForFinished(signalCheckMs);
    }
    if (archiver.state() != QProcess::NotRunning) {
        // Destroying the process object ends the archiver.
        *failure = tr("The archiver did not finish in time.");
        return false;
    }

    qCDebug(SupportLog::unpackedInto) << destinationDir;
    if (archiver.error() == QProcess::FailedToStart) {
        *failure = tr("The archiver %1 could not be started: %2").arg(program, archiver.errorString());
        return false;
    }
    if (archiver.exitStatus() != QProcess::NormalExit) {
        *failure = tr("The archiver crashed.");
        return false;
    }
    *outputText = archiverOutputText(archiver.readAllStandardOutput());
    if (archiver.exitCode() != 0) {
        const QString errors = archiverOutputText(archiver.readAllStandardError()).trimmed().right(600);
        *failure = tr("The archiver failed with exit code %1.\n%2").arg(archiver.exitCode()).arg(errors);
        return false;
    }
    logStep(Step::Unpacked, destinationDir);
    return true;
}
