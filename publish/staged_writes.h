#ifndef STAGED_WRITES_H
#define STAGED_WRITES_H

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <memory>
#include <vector>

// Files written under temporary names in their directory first and renamed into
// place together at the end, so a refused, failed or interrupted run leaves
// the directory as it was. Renames go in the order the files were added.
class StagedWrites
{
public:
    // Each returns an empty string on success, else why not; after a failure
    // nothing staged is kept.
    // permissions, when given, are set before a byte is written (secret keys).
    QString addBytes(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions = {});
    // The copy's BLAKE2b-512 goes to digest, so the caller can tell the bytes
    // written are the bytes it checked and signed.
    QString addCopy(const QString &path, const QString &sourcePath, QByteArray *digest);
    QString commit();
    // Drops everything staged; nothing is renamed.
    void discard() { files.clear(); }

    // Set from a signal handler: staging stops and nothing is renamed.
    static void interrupt();
    static bool interrupted();

private:
    QString open(const QString &path, QFileDevice::Permissions permissions, QSaveFile **file);

    std::vector<std::unique_ptr<QSaveFile>> files;
};

// SIGINT, SIGTERM and SIGHUP only set the flag above from now on.
void stopStagingOnTerminationSignals();

#endif
