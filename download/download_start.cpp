/*
 * Starts one transfer from the window's fields. It checks the URL, resolves the output path, and
 * for the installer continues an earlier partial file. It asks before overwriting any other
 * existing file, then opens the output and begins the request. fetchServerFile lets later steps
 * reuse this same path by filling in the fields and calling downloadFile.
 */
#include "app/update.h"
#include "app/window_made.h"
#include "download/output_path.h"
#include "rules/transfer_rules.h"
#include "rules/update_names.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>

void Update::downloadFile()
{
    // One transfer at a time: the members describe a single reply and file.
    if (reply) {
        qDebug() << "A download is already running; not starting"
                 << QUrl::fromUserInput(urlEdit->text().trimmed()).toString(QUrl::RemovePassword);
        return;
    }

    const QString urlText = urlEdit->text().trimmed();
    if (urlText.isEmpty())
        return;
    // fromUserInput turns bare text such as a host name into a full URL before it is checked.
    const QUrl url = QUrl::fromUserInput(urlText);
    if (!url.isValid()) {
        showError(tr("Invalid URL: %1: %2").arg(urlText, url.errorString()));
        close();
        return;
    }

    const OutputPath path = outputPathFor(directoryEdit->text(), fileNameEdit->text());
    const SavedFileKind kind = savedFileKind(QFileInfo(path.fileName).fileName(),
                                             UpdateNames::changelistName);
    // begin runs for every download, so any file other than the installer keeps an empty path and
    // a resume offset of 0.
    installerTransfer.begin(url);
    if (isInstallerRequest(kind, installerBaseName)) {
        installerTransfer.path = QFileInfo(path.fileName).absoluteFilePath();
        // An earlier run's bytes, left with their record, are continued; anything else there goes.
        installerTransfer.resumeOffset = partialToContinue(installerTransfer.path, url);
    }
    // A file being continued is appended to, so no overwrite question is asked for it.
    if (needsOverwriteQuestion(path.fileName, QFile::exists(path.fileName))
        && installerTransfer.resumeOffset == 0) {
        const QString where = path.inDirectory ? QString() : QStringLiteral(" in the current directory");
        QMessageBox question(
            QMessageBox::Question, tr("Overwrite Existing File"),
            tr("There already exists a file called %1%2.Overwrite?").arg(path.fileName, where),
            QMessageBox::Yes | QMessageBox::No, this);
        question.setDefaultButton(QMessageBox::No);
        // If the box cannot be shown or the answer is No, the window closes and the file is left
        // alone.
        if (!windowMade(question) || question.exec() != QMessageBox::Yes) {
            close();
            return;
        }
        QFile::remove(path.fileName);
    }

    // Append mode is used only when continuing; otherwise WriteOnly truncates the file.
    outputFile = openOutputFile(path.fileName, installerTransfer.resumeOffset > 0);
    if (!outputFile) {
        close();
        return;
    }
    // Keeps the button disabled while the request runs, so a second click cannot start another
    // transfer.
    downloadButton->setEnabled(false);
    beginRequest(url);
}

// The steps hand over through the fields: the next download is the server
// file serverName, saved in the run directory as localName.
void Update::fetchServerFile(const QString &serverName, const QString &localName)
{
    // The fields are the handover: downloadFile reads them back, exactly as for a URL the user
    // typed.
    urlEdit->setText(baseUrl + serverName);
    fileNameEdit->setText(localName);
    downloadFile();
}

std::unique_ptr<QFile> Update::openOutputFile(const QString &fileName, bool append)
{
    auto file = std::make_unique<QFile>(fileName);
    // On failure the error is shown and null is returned, and each caller then closes the window.
    if (file->open(append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly))
        return file;
    showError(
        tr("Unable to save the file %1: %2.").arg(QDir::toNativeSeparators(fileName), file->errorString()));
    return nullptr;
}
