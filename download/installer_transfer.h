#ifndef INSTALLER_TRANSFER_H
#define INSTALLER_TRANSFER_H

#include "rules/archive_hash.h"
#include "rules/transfer_rules.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QUrl>

// What the installer's download keeps of its own beside the engine's reply
// and file: its tries across a broken transfer and the runs after it
// (download/continuation.cpp), and its archive's hash until the signature is
// checked (installer/signature_check.cpp). The hidden Update window owns one
// and drives it; the timers' timeouts are connected there.
class InstallerTransfer
{
public:
    // A new download of url: nothing of an earlier one's tries is left.
    // path stays empty for any file but the installer.
    void begin(const QUrl &url);

    // Whether fileName is the installer the user agreed to, which keeps a
    // record and may be continued.
    bool isItsFile(const QString &fileName) const;

    // Where the next try asks: where the redirects led the last time, as the
    // bytes came from there, else the URL asked for.
    QUrl nextTryUrl() const;

    // Whether the record on disk is far enough behind bytes to bring it up to
    // date, and that it was.
    bool recordDue(qint64 bytes) const;
    void recorded(qint64 bytes);

    // The saved file, the URL asked for before redirects and the one that
    // gave the bytes, where the current request continues the file from (0:
    // its start), the validator of the bytes in it, the tries spent, and
    // whether the one start-over after an unusable range answer was spent.
    QString path;
    QUrl requestedUrl;
    QUrl bodyUrl;
    qint64 resumeOffset = 0;
    RangeValidator validator;
    int continuationsSpent = 0;
    bool restartSpent = false;
    QTimer continuationTimer;

    // The archive while its signature downloads, and its digest taken as it
    // was written; empty otherwise.
    QString unverifiedArchive;
    QByteArray unverifiedDigest;
    ArchiveHash hash;
    // How many bytes of the file the hash has taken: behind its end while the
    // bytes of an earlier try or run are taken in slices between events.
    qint64 hashedBytes = 0;
    QTimer hashCatchUpTimer;

private:
    // How far the record on disk is behind the file.
    qint64 recordedBytes = 0;
    QElapsedTimer recordClock;
};

#endif
