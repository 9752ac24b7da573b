#include "app/build_config.h"
#include "app/update.h"
#include "download/output_path.h"

#include <QDebug>
#include <QDir>
#include <QFile>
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
    const QUrl url = QUrl::fromUserInput(urlText);
    if (!url.isValid()) {
        showError(tr("Invalid URL: %1: %2").arg(urlText, url.errorString()));
        close();
        return;
    }

    const OutputPath path = outputPathFor(directoryEdit->text(), fileNameEdit->text());
    if (needsOverwriteQuestion(path.fileName, QFile::exists(path.fileName))) {
        const QString where = path.inDirectory ? QString() : QStringLiteral(" in the current directory");
        if (QMessageBox::question(
                this, tr("Overwrite Existing File"),
                tr("There already exists a file called %1%2.Overwrite?").arg(path.fileName, where),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::No) {
            close();
            return;
        }
        QFile::remove(path.fileName);
    }

    outputFile = openOutputFile(path.fileName);
    if (!outputFile) {
        close();
        return;
    }
    downloadButton->setEnabled(false);
    redirectCount = 0;
    beginRequest(url);
}

// The steps hand over through the fields: the next download is the server
// file serverName, saved in the run directory as localName.
void Update::fetchServerFile(const QString &serverName, const QString &localName)
{
    urlEdit->setText(QString::fromUtf8(updateBaseUrl) + serverName);
    fileNameEdit->setText(localName);
    downloadFile();
}

std::unique_ptr<QFile> Update::openOutputFile(const QString &fileName)
{
    auto file = std::make_unique<QFile>(fileName);
    if (file->open(QIODevice::WriteOnly))
        return file;
    showError(
        tr("Unable to save the file %1: %2.").arg(QDir::toNativeSeparators(fileName), file->errorString()));
    return nullptr;
}
