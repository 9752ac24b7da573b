#include "publish/staged_writes.h"

#include <QFile>

#include <sodium.h>

#include <atomic>
#include <csignal>

namespace {

constexpr qint64 copyChunkBytes = 1024 * 1024;
std::atomic<bool> interruptFlag{false};

void onTerminationSignal(int)
{
    interruptFlag = true;
}

QString interruptedText()
{
    return QStringLiteral("interrupted");
}

} // namespace

void StagedWrites::interrupt()
{
    interruptFlag = true;
}

bool StagedWrites::interrupted()
{
    return interruptFlag;
}

void stopStagingOnTerminationSignals()
{
    for (int signalNumber : {SIGINT, SIGTERM
#ifdef SIGHUP
                             ,
                             SIGHUP
#endif
         })
        std::signal(signalNumber, onTerminationSignal);
}

QString StagedWrites::open(const QString &path, QFileDevice::Permissions permissions, QSaveFile **file)
{
    files.push_back(std::make_unique<QSaveFile>(path));
    *file = files.back().get();
    if (!(*file)->open(QIODevice::WriteOnly) || (permissions && !(*file)->setPermissions(permissions))) {
        const QString failure
            = QStringLiteral("%1 could not be written: %2").arg(path, (*file)->errorString());
        files.clear();
        return failure;
    }
    return QString();
}

QString StagedWrites::addBytes(const QString &path, const QByteArray &bytes,
                               QFileDevice::Permissions permissions)
{
    QSaveFile *file = nullptr;
    QString failure = open(path, permissions, &file);
    if (!failure.isEmpty())
        return failure;
    if (file->write(bytes) != bytes.size()) {
        failure = QStringLiteral("%1 could not be written: %2").arg(path, file->errorString());
        files.clear();
    }
    return failure;
}

QString StagedWrites::addCopy(const QString &path, const QString &sourcePath, QByteArray *digest)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 could not be read: %2").arg(sourcePath, source.errorString());
    QSaveFile *file = nullptr;
    QString failure = open(path, {}, &file);
    if (!failure.isEmpty())
        return failure;
    crypto_generichash_state hash;
    crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    QByteArray chunk(int(copyChunkBytes), '\0');
    for (;;) {
        if (interrupted()) {
            files.clear();
            return interruptedText();
        }
        const qint64 got = source.read(chunk.data(), chunk.size());
        if (got < 0) {
            failure = QStringLiteral("%1 could not be read: %2").arg(sourcePath, source.errorString());
            break;
        }
        if (got == 0)
            break;
        if (file->write(chunk.constData(), got) != got) {
            failure = QStringLiteral("%1 could not be written: %2").arg(path, file->errorString());
            break;
        }
        crypto_generichash_update(&hash, reinterpret_cast<const unsigned char *>(chunk.constData()),
                                  size_t(got));
    }
    if (!failure.isEmpty()) {
        files.clear();
        return failure;
    }
    digest->resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&hash, reinterpret_cast<unsigned char *>(digest->data()),
                             size_t(digest->size()));
    return QString();
}

QString StagedWrites::commit()
{
    if (interrupted()) {
        files.clear();
        return interruptedText();
    }
    // From here on the renames run to the end: a signal now is only noted.
    for (auto &file : files) {
        if (!file->commit()) {
            const QString failure = QStringLiteral("%1 could not be renamed into place: %2")
                                        .arg(file->fileName(), file->errorString());
            files.clear();
            return failure;
        }
    }
    files.clear();
    return QString();
}
