#include "download/installer_transfer.h"

#include <QFileInfo>

namespace {

// The installer's record is brought up to date after this many bytes or this
// long, whichever comes first, so a run killed in the middle (task manager,
// logoff, power cut) leaves a partial the next run continues, losing little
// on a fast line and at most these seconds' worth on a slow one.
constexpr qint64 recordEveryBytes = 16 * 1024 * 1024;
constexpr qint64 recordEveryMs = 2000;

} // namespace

void InstallerTransfer::begin(const QUrl &url)
{
    requestedUrl = url;
    bodyUrl = QUrl();
    continuationsSpent = 0;
    restartSpent = false;
    resumeOffset = 0;
    path.clear();
}

bool InstallerTransfer::isItsFile(const QString &fileName) const
{
    return !path.isEmpty() && QFileInfo(fileName).absoluteFilePath() == path;
}

QUrl InstallerTransfer::nextTryUrl() const
{
    return bodyUrl.isValid() ? bodyUrl : requestedUrl;
}

bool InstallerTransfer::recordDue(qint64 bytes) const
{
    return bytes - recordedBytes >= recordEveryBytes || recordClock.hasExpired(recordEveryMs);
}

void InstallerTransfer::recorded(qint64 bytes)
{
    recordedBytes = bytes;
    recordClock.start();
}
