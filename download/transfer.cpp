#include "app/build_config.h"
#include "app/error_box.h"
#include "app/step_log.h"
#include "app/update.h"
#include "download/network_thread_hold.h"
#include "download/partial_record.h"
#include "download/progress_dialog.h"
#include "download/transfer_rules.h"
#include "update/update_names.h"

#include <QCheckBox>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStorageInfo>
#include <limits>

namespace {

// After this many bytes at most the installer's free space is looked at
// again, so another program filling the disk meanwhile is noticed, and its
// record is brought up to date, so a run killed in the middle (task manager,
// logoff, power cut) leaves a partial the next run continues, losing at most
// these bytes.
constexpr qint64 recheckBytes = 16 * 1024 * 1024;

} // namespace

void Update::beginRequest(const QUrl &url)
{
    currentUrl = url;
    requestAborted = false;
    programAbortReason.clear();
    programAbort = ProgramAbort::None;
    abortHasFailure = false;
    answerTaken = false;
    writesBody = false;
    spaceBudget = 0;
    const SavedFileKind kind = savedFileKind(QFileInfo(outputFile->fileName()).fileName(),
                                             UpdateNames::changelistName);
    bodySizeCap = sizeCapFor(kind);
    writingInstaller = !installerPath.isEmpty()
        && QFileInfo(outputFile->fileName()).absoluteFilePath() == installerPath;
    // A signed build hashes the archive from the bytes it writes, so the
    // signature check needs no second pass over the file; a continuation goes
    // on with the hash of the bytes already there.
    if (kind == SavedFileKind::Installer && *updatePublicKey != '\0')
        hashFileStart(resumeOffset);
    else
        archiveHash.stop();

    QNetworkRequest request(currentUrl);
    // Bodies as stored: the toolkit would inflate a compressed one without
    // bound, and a range counts stored bytes.
    request.setRawHeader("Accept-Encoding", "identity");
    addConditionalHeaders(request, kind);
    if (resumeOffset > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(resumeOffset) + '-');
        request.setRawHeader("If-Range", fileValidator.value);
    }
    {
        // Bounded, so the network thread waits for the file instead of piling
        // the body up in memory; 1 MiB keeps both threads busy at loopback
        // speed. The hold makes the bound apply from the first byte.
        const NetworkThreadHold hold;
        reply = network.get(request);
        reply->setReadBufferSize(1024 * 1024);
    }
    connect(reply, &QNetworkReply::metaDataChanged, this, &Update::takeAnswer);
    connect(reply, &QNetworkReply::finished, this, &Update::httpFinished);
    connect(reply, &QIODevice::readyRead, this, &Update::httpReadyRead);
    idleTimer.start();

    const bool installerRequest = isInstallerRequest(kind, installerBaseName);
    progressBase = resumeOffset;
    if (installerRequest && !progressDialog) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        const bool accessible = network.networkAccessible() == QNetworkAccessManager::Accessible;
        QT_WARNING_POP
        if (accessible) {
            // One dialog for the whole installer, through redirects and continuations.
            progressDialog = new ProgressDialog(installerBaseName, this);
            progressDialog->setAttribute(Qt::WA_DeleteOnClose);
            progressDialog->setMinimumDuration(500);
            connect(progressDialog, &QProgressDialog::canceled, this, &Update::cancelDownload);
            progressDialog->show();
        } else {
            // Otherwise nothing tells why the user saw no progress: the answer comes
            // from the toolkit's network plugins, which a broken install may lack.
            qDebug() << "No progress dialog: the network is reported not accessible";
        }
    }
    if (installerRequest && progressDialog) {
        // The reply counts its own body; the bar counts the whole file.
        connect(reply, &QNetworkReply::downloadProgress, progressDialog,
                [this](qint64 received, qint64 total) {
                    progressDialog->networkReplyProgress(progressBase + received,
                                                         total < 0 ? -1 : progressBase + total);
                });
    }
}

// The first look at an answer's head, before any of its body is written: a
// redirect's or an error's body is not the file; the installer's answer to a
// range is checked, its validator noted and its length held against the free
// space. False when the reply is being aborted.
bool Update::takeAnswer()
{
    if (!reply || answerTaken)
        return programAbort == ProgramAbort::None;
    answerTaken = true;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without HTTP there is no status to go by: the body is the file.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 200;
    writesBody = status >= 200 && status < 300;
    const bool redirect = status >= 300 && status < 400;
    if (!outputFile || redirect || !writingInstaller)
        return true;
    // An error answers a continuation too (416 asks for a start-over).
    if (!takeRangeAnswer(status) || !writesBody)
        return writesBody;
    bodyUrl = currentUrl;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 room = roomToWrite();
    if (announced.isValid() && announced.toLongLong() > room) {
        abortHasFailure = true;
        abortFailure = DownloadFailure::DiskFull;
        abortTransfer(tr("%1 bytes to write, %2 bytes may be written").arg(announced.toLongLong()).arg(room),
                      ProgramAbort::Other);
        return false;
    }
    return true;
}

// What the installer may still write to its volume; unknown (no such
// information) counts as enough.
qint64 Update::roomToWrite() const
{
    const QStorageInfo storage(QFileInfo(installerPath).absolutePath());
    if (!storage.isValid() || !storage.isReady())
        return std::numeric_limits<qint64>::max();
    return writableSpace(storage.bytesAvailable(), storage.bytesTotal());
}

void Update::abortTransfer(const QString &reason, ProgramAbort abort)
{
    programAbortReason = reason;
    programAbort = abort;
    reply->abort();
}

void Update::httpReadyRead()
{
    // Data has come, so the network thread has started the request by now.
    NetworkThreadHold::reportUnheldStart();
    if (!outputFile || !takeAnswer())
        return;
    // Straight to disk, so memory stays flat whatever the size. A failed or short
    // write (disk full, size limit) must not leave a truncated file to be used.
    const QByteArray data = reply->readAll();
    if (!writesBody)
        return;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (exceedsSizeCap(bodySizeCap, announced.isValid() ? announced.toLongLong() : -1,
                       outputFile->pos() + data.size())) {
        abortTransfer(tr("%1 is larger than %2 bytes")
                          .arg(QFileInfo(outputFile->fileName()).fileName())
                          .arg(bodySizeCap),
                      ProgramAbort::Other);
        return;
    }
    if (writingInstaller && data.size() > spaceBudget) {
        writeInstallerRecord();
        spaceBudget = qMin(roomToWrite(), recheckBytes);
        if (data.size() > spaceBudget) {
            abortHasFailure = true;
            abortFailure = DownloadFailure::DiskFull;
            abortTransfer(tr("%1 more bytes would leave too little free space").arg(data.size()),
                          ProgramAbort::Other);
            return;
        }
    }
    spaceBudget -= data.size();
    const qint64 writtenBefore = outputFile->pos();
    if (outputFile->write(data) != data.size() || !outputFile->flush()) {
        abortTransfer(tr("Unable to write %1: %2")
                          .arg(QDir::toNativeSeparators(outputFile->fileName()), outputFile->errorString()),
                      ProgramAbort::Other);
        return;
    }
    // Behind the file, the hash takes these bytes from it when it catches up.
    if (archiveHash.active() && hashedBytes == writtenBefore) {
        archiveHash.add(data);
        hashedBytes += data.size();
    }
    idleTimer.start();
}

void Update::transferStalled()
{
    if (!reply)
        return;
    abortTransfer(tr("No data received for %1 seconds").arg(transferIdleLimitMs / 1000.0),
                  ProgramAbort::Stalled);
}

void Update::transferOverdue()
{
    if (!reply)
        return;
    abortTransfer(tr("Not complete %1 seconds after the request").arg(transferRequestLimitMs / 1000.0),
                  ProgramAbort::Other);
}

void Update::httpFinished()
{
    idleTimer.stop();
    QFileInfo fi;
    if (outputFile) {
        fi.setFile(outputFile->fileName());
        outputFile->close();
        outputFile.reset();
    }

    if (requestAborted) {
        reply->deleteLater();
        reply = nullptr;
        return;
    }

    const bool installer = !installerPath.isEmpty() && fi.absoluteFilePath() == installerPath;
    if (reply->error() != QNetworkReply::NoError) {
        const QString reason = programAbortReason.isEmpty()
            ? withoutPassword(reply->errorString(), reply->url())
            : programAbortReason;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString answer = serverAnswerText(
            status, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        reply->deleteLater();
        reply = nullptr;
        if (installer && restartDue) {
            startInstallerOver();
            return;
        }
        if (installer && scheduleContinuation(status)) {
            qInfo().noquote() << "Installer transfer broke off:" << reason;
            return;
        }
        if (installer)
            keepOrRemovePartialInstaller();
        else
            QFile::remove(fi.absoluteFilePath());
        const DownloadFailure failure = abortHasFailure ? abortFailure : downloadFailureOf(status);
        failTransfer(reason, failure,
                     failure == DownloadFailure::DiskFull ? QDir::toNativeSeparators(fi.absolutePath())
                                                          : answer);
        return;
    }

    const QVariant redirectionTarget = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const SavedFileKind kind = savedFileKind(fi.fileName(), UpdateNames::changelistName);
    noteCheckAnswer(kind, status);
    reply->deleteLater();
    reply = nullptr;

    if (!redirectionTarget.isNull()) {
        followRedirect(redirectionTarget.toUrl(), fi.absoluteFilePath());
        return;
    }
    if (!takeNotModified(kind, status, fi.absoluteFilePath()))
        return;

    totalTimer.stop();
    if (installer) {
        endProgress();
        QFile::remove(partialRecordPath(installerPath));
    }
    fi.refresh();
    statusLabel->setText(tr("Downloaded %1 bytes to %2\nin\n%3")
                             .arg(fi.size())
                             .arg(fi.fileName(), QDir::toNativeSeparators(fi.absolutePath())));
    if (launchCheck->isChecked())
        QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
    downloadButton->setEnabled(true);

    const QString path = fi.absoluteFilePath();
    switch (kind) {
    case SavedFileKind::Listing:
        scanListing(path);
        break;
    case SavedFileKind::Changelist:
        checkVersion(path);
        break;
    case SavedFileKind::Installer:
        // Whole now: nothing is left to continue.
        QFile::remove(partialRecordPath(path));
        qDebug() << path;
        logStep(Step::InstallerSaved, path);
        handOverInstaller(path);
        break;
    case SavedFileKind::Signature:
        qDebug() << path;
        logStep(Step::SignatureSaved, path);
        checkSignature(path);
        break;
    }
}

// The same file is requested again from the next address, into the same path;
// a continuation asks the next address for the same range.
void Update::followRedirect(const QUrl &target, const QString &filePath)
{
    const RedirectStep step = nextRedirect(currentUrl, target, redirectCount);
    if (!step.refusal.isEmpty()) {
        if (filePath == installerPath)
            keepOrRemovePartialInstaller();
        else
            QFile::remove(filePath);
        failTransfer(step.refusal, DownloadFailure::ServerError,
                     tr("a redirect the updater does not follow"));
        return;
    }
    ++redirectCount;
    qDebug() << step.url.toString(QUrl::RemovePassword);
    outputFile = openOutputFile(filePath, resumeOffset > 0);
    if (!outputFile) {
        downloadButton->setEnabled(true);
        discardUnverifiedArchive();
        close();
        return;
    }
    beginRequest(step.url);
}

// A transfer that failed ends the run; the reason stays in the status line.
// Once the user has agreed to the update, they are also told why nothing follows.
void Update::failTransfer(const QString &reason, DownloadFailure failure, const QString &answer)
{
    totalTimer.stop();
    endProgress();
    statusLabel->setText(tr("Download failed:\n%1.").arg(reason));
    qWarning().noquote() << "Download failed:" << currentUrl.toString(QUrl::RemovePassword) << reason;
    downloadButton->setEnabled(true);
    if (!unverifiedArchive.isEmpty()) {
        refuseInstaller(tr("The signature could not be downloaded: %1").arg(reason), false);
    } else if (!installerBaseName.isEmpty()) {
        showErrorBox(this, downloadFailureText(failure, answer),
                     tr("%1: %2.").arg(currentUrl.toString(QUrl::RemovePassword), reason));
    }
    close();
}

void Update::cancelDownload()
{
    statusLabel->setText(tr("Download canceled."));
    qInfo() << "Download canceled";
    requestAborted = true;
    continuationTimer.stop();
    totalTimer.stop();
    if (reply)
        reply->abort();
    discardUnverifiedArchive();
    downloadButton->setEnabled(true);
    close();
}

void Update::endProgress()
{
    if (progressDialog)
        progressDialog->hide();
}
