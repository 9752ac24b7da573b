#include "app/build_config.h"
#include "app/error_box.h"
#include "app/step_log.h"
#include "app/update.h"
#include "download/network_thread_hold.h"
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

void Update::beginRequest(const QUrl &url)
{
    currentUrl = url;
    requestAborted = false;
    programAbortReason.clear();
    const SavedFileKind kind = savedFileKind(QFileInfo(outputFile->fileName()).fileName(),
                                             UpdateNames::changelistName);
    bodySizeCap = sizeCapFor(kind);
    // A signed build hashes the archive from the bytes it writes, so the
    // signature check needs no second pass over the file.
    if (kind == SavedFileKind::Installer && *updatePublicKey != '\0')
        archiveHash.start();
    else
        archiveHash.stop();

    {
        // Bounded, so the network thread waits for the file instead of piling
        // the body up in memory; 1 MiB keeps both threads busy at loopback
        // speed. The hold makes the bound apply from the first byte.
        const NetworkThreadHold hold;
        reply = network.get(QNetworkRequest(currentUrl));
        reply->setReadBufferSize(1024 * 1024);
    }
    connect(reply, &QNetworkReply::finished, this, &Update::httpFinished);
    connect(reply, &QIODevice::readyRead, this, &Update::httpReadyRead);
    idleTimer.start();

    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const bool accessible = network.networkAccessible() == QNetworkAccessManager::Accessible;
    QT_WARNING_POP
    const bool installerRequest = isInstallerRequest(kind, installerBaseName);
    if (accessible && installerRequest) {
        auto *progressDialog = new ProgressDialog(installerBaseName, this);
        progressDialog->setAttribute(Qt::WA_DeleteOnClose);
        progressDialog->setMinimumDuration(500);
        connect(progressDialog, &QProgressDialog::canceled, this, &Update::cancelDownload);
        connect(reply, &QNetworkReply::downloadProgress, progressDialog,
                &ProgressDialog::networkReplyProgress);
        connect(reply, &QNetworkReply::finished, progressDialog, &QWidget::hide);
        progressDialog->show();
    } else if (installerRequest) {
        // Otherwise nothing tells why the user saw no progress: the answer comes
        // from the toolkit's network plugins, which a broken install may lack.
        qDebug() << "No progress dialog: the network is reported not accessible";
    }
}

void Update::httpReadyRead()
{
    // Data has come, so the network thread has started the request by now.
    NetworkThreadHold::reportUnheldStart();
    if (!outputFile)
        return;
    // Straight to disk, so memory stays flat whatever the size. A failed or short
    // write (disk full, size limit) must not leave a truncated file to be used.
    const QByteArray data = reply->readAll();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (exceedsSizeCap(bodySizeCap, announced.isValid() ? announced.toLongLong() : -1,
                       outputFile->pos() + data.size())) {
        programAbortReason = tr("%1 is larger than %2 bytes")
                                 .arg(QFileInfo(outputFile->fileName()).fileName())
                                 .arg(bodySizeCap);
        reply->abort();
        return;
    }
    if (outputFile->write(data) != data.size() || !outputFile->flush()) {
        programAbortReason = tr("Unable to write %1: %2")
                                 .arg(QDir::toNativeSeparators(outputFile->fileName()),
                                      outputFile->errorString());
        reply->abort();
        return;
    }
    archiveHash.add(data);
    idleTimer.start();
}

void Update::transferStalled()
{
    if (!reply)
        return;
    programAbortReason = tr("No data received for %1 seconds").arg(transferIdleLimitMs / 1000.0);
    reply->abort();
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

    if (reply->error() != QNetworkReply::NoError) {
        const QString reason = programAbortReason.isEmpty()
            ? withoutPassword(reply->errorString(), reply->url())
            : programAbortReason;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString answer = serverAnswerText(
            status, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        reply->deleteLater();
        reply = nullptr;
        QFile::remove(fi.absoluteFilePath());
        failTransfer(reason, downloadFailureOf(status), answer);
        return;
    }

    const QVariant redirectionTarget = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    reply->deleteLater();
    reply = nullptr;

    if (!redirectionTarget.isNull()) {
        followRedirect(redirectionTarget.toUrl(), fi.absoluteFilePath());
        return;
    }

    fi.refresh();
    statusLabel->setText(tr("Downloaded %1 bytes to %2\nin\n%3")
                             .arg(fi.size())
                             .arg(fi.fileName(), QDir::toNativeSeparators(fi.absolutePath())));
    if (launchCheck->isChecked())
        QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
    downloadButton->setEnabled(true);

    const QString path = fi.absoluteFilePath();
    switch (savedFileKind(fi.fileName(), UpdateNames::changelistName)) {
    case SavedFileKind::Listing:
        scanListing(path);
        break;
    case SavedFileKind::Changelist:
        checkVersion(path);
        break;
    case SavedFileKind::Installer:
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

// The same file is requested again from the next address, into the same path.
void Update::followRedirect(const QUrl &target, const QString &filePath)
{
    const RedirectStep step = nextRedirect(currentUrl, target, redirectCount);
    if (!step.refusal.isEmpty()) {
        QFile::remove(filePath);
        failTransfer(step.refusal, DownloadFailure::ServerError,
                     tr("a redirect the updater does not follow"));
        return;
    }
    ++redirectCount;
    qDebug() << step.url.toString(QUrl::RemovePassword);
    outputFile = openOutputFile(filePath);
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
    if (reply)
        reply->abort();
    discardUnverifiedArchive();
    downloadButton->setEnabled(true);
    close();
}
