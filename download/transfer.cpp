// The window's side of a transfer: what each download asks of the transfer
// engine (download/transfer_engine.h), the progress dialog of the installer,
// and what follows when the engine has finished.
#include "app/build_config.h"
#include "app/error_box.h"
#include "app/step_log.h"
#include "app/support_log.h"
#include "app/update.h"
#include "app/window_made.h"
#include "download/block_fetch.h"
#include "download/partial_record.h"
#include "download/progress_dialog.h"
#include "rules/transfer_rules.h"
#include "rules/update_names.h"

#include <QCheckBox>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>

void Update::beginRequest(const QUrl &url)
{
    recordCheck();
    currentUrl = url;
    requestAborted = false;
    const QFileInfo file(outputFile->fileName());
    const SavedFileKind kind = savedFileKind(file.fileName(), UpdateNames::changelistName);
    const bool installer = installerTransfer.isItsFile(file.filePath());
    // A signed build hashes the archive from the bytes it writes, so the
    // signature check needs no second pass over the file; a continuation goes
    // on with the hash of the bytes already there.
    if (kind == SavedFileKind::Installer && isSignedBuild())
        hashFileStart(installerTransfer.resumeOffset);
    else
        installerTransfer.hash.stop();

    TransferEngine::Request request;
    request.url = url;
    request.body = outputFile.get();
    request.bodyCap = sizeCapFor(kind);
    request.idleLimitMs = transferIdleLimitMs;
    request.totalLimitMs = hasTotalLimit(kind, installerBaseName) ? transferRequestLimitMs : 0;
    request.headersFor = [this, kind](const QUrl &address) { return conditionalHeaders(kind, address); };
    if (installer) {
        request.reservePath = installerTransfer.path;
        request.rangeFirst = installerTransfer.resumeOffset;
        request.ifRange = installerTransfer.resumeOffset > 0 ? installerTransfer.validator.value
                                                             : QByteArray();
        request.wholeAnswersRange = true;
        request.hash = &installerTransfer.hash;
        request.hashedBytes = &installerTransfer.hashedBytes;
        request.fileLength = acceptedClaim ? acceptedClaim->installerSize : -1;
        installerTransfer.recorded(installerTransfer.resumeOffset);
    }
    transfers.start(request);

    if (isInstallerRequest(kind, installerBaseName) && !progressDialog) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        const bool accessible = network.networkAccessible() == QNetworkAccessManager::Accessible;
        QT_WARNING_POP
        if (accessible) {
            showProgress();
        } else {
            // Otherwise nothing tells why the user saw no progress: the answer comes
            // from the toolkit's network plugins, which a broken install may lack.
            qDebug() << "No progress dialog: the network is reported not accessible";
        }
    }
}

// One dialog for the whole installer, through redirects, continuations and
// the blocks; its bar counts the whole file.
void Update::showProgress()
{
    if (progressDialog)
        return;
    progressDialog = new ProgressDialog(installerBaseName, this);
    progressDialog->setAttribute(Qt::WA_DeleteOnClose);
    progressDialog->setMinimumDuration(500);
    connect(progressDialog, &QProgressDialog::canceled, this, &Update::cancelDownload);
    connect(&transfers, &TransferEngine::progress, progressDialog, &ProgressDialog::networkReplyProgress);
    // Unmade, it ends the run as Cancel does, once the transfer it was shown for has begun.
    if (!windowMade(*progressDialog)) {
        QMetaObject::invokeMethod(progressDialog, &QProgressDialog::cancel, Qt::QueuedConnection);
        return;
    }
    progressDialog->show();
}

// The answer's head passed the engine's checks and its body is the file's:
// for the installer, where its bytes come from and what names them.
void Update::takeAnswer()
{
    if (!outputFile || !installerTransfer.isItsFile(outputFile->fileName()))
        return;
    const TransferEngine::Result &answer = transfers.result();
    installerTransfer.bodyUrl = answer.url;
    if (answer.tookWhole) {
        qInfo() << "The installer changed on the server: downloading it again from its start";
        installerTransfer.resumeOffset = 0;
    }
    if (installerTransfer.resumeOffset == 0)
        installerTransfer.validator = rangeValidator(answer.etag, answer.lastModified);
}

// Body bytes are on disk. The installer's record keeps up with them.
void Update::httpReadyRead()
{
    if (!outputFile || !installerTransfer.isItsFile(outputFile->fileName()))
        return;
    // The body goes on from the offset asked (0 once the whole file came anew).
    const qint64 bytes = installerTransfer.resumeOffset + transfers.result().bodyBytes;
    if (!installerTransfer.recordDue(bytes))
        return;
    writeInstallerRecord();
    installerTransfer.recorded(bytes);
}

void Update::httpFinished()
{
    const TransferEngine::Result result = transfers.result();
    reply = nullptr;
    QFileInfo fi;
    if (outputFile) {
        fi.setFile(outputFile->fileName());
        outputFile->close();
        outputFile.reset();
    }

    if (requestAborted || result.end == TransferEngine::Result::End::Cancelled)
        return;

    const bool installer = installerTransfer.isItsFile(fi.filePath());
    if (!result.done()) {
        if (installer && result.rangeRefused && !installerTransfer.restartSpent) {
            startInstallerOver();
            return;
        }
        if (installer && scheduleContinuation(result.status, result.abort)) {
            qInfo().noquote() << "Installer transfer broke off:" << result.reason;
            return;
        }
        if (installer)
            keepOrRemovePartialInstaller(result.abort);
        else
            QFile::remove(fi.absoluteFilePath());
        const DownloadFailure failure = result.failureForUser();
        failTransfer(result.reason, failure,
                     failure == DownloadFailure::DiskFull ? QDir::toNativeSeparators(fi.absolutePath())
                                                          : result.answer);
        return;
    }

    const SavedFileKind kind = savedFileKind(fi.fileName(), UpdateNames::changelistName);
    noteCheckAnswer(kind, result);
    if (!takeNotModified(kind, result.status, fi.absoluteFilePath()))
        return;

    if (installer) {
        endProgress();
        QFile::remove(partialRecordPath(installerTransfer.path));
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
        changelistArrived(path);
        break;
    case SavedFileKind::ChangelistSignature:
        checkChangelistSignature(path);
        break;
    case SavedFileKind::Installer:
        // Whole now: nothing is left to continue.
        QFile::remove(partialRecordPath(path));
        qCDebug(SupportLog::savedFile) << path;
        logStep(Step::InstallerSaved, path);
        handOverInstaller(path, QByteArray());
        break;
    case SavedFileKind::Signature:
        qCDebug(SupportLog::savedFile) << path;
        logStep(Step::SignatureSaved, path);
        checkSignature(path);
        break;
    }
}

// A transfer that failed ends the run; the reason stays in the status line.
// Once the user has agreed to the update, they are also told why nothing follows.
void Update::failTransfer(const QString &reason, DownloadFailure failure, const QString &answer)
{
    endProgress();
    statusLabel->setText(tr("Download failed:\n%1.").arg(reason));
    qWarning().noquote() << "Download failed:" << currentUrl.toString(QUrl::RemovePassword) << reason;
    downloadButton->setEnabled(true);
    if (!installerTransfer.unverifiedArchive.isEmpty()) {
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
    installerTransfer.continuationTimer.stop();
    blockFetch.reset();
    // The cancelled branch of httpFinished lets go of the reply and the file.
    if (transfers.running()) {
        transfers.cancel();
        httpFinished();
    }
    discardUnverifiedArchive();
    downloadButton->setEnabled(true);
    close();
}

void Update::endProgress()
{
    if (progressDialog)
        progressDialog->hide();
}
