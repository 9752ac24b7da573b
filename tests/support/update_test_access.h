#ifndef UPDATE_TEST_ACCESS_H
#define UPDATE_TEST_ACCESS_H

#include "app/run_directory.h"
#include "app/run_end.h"
#include "app/update.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPushButton>

// Reaches the hidden window's fields and operations from in-process tests.
class UpdateTestAccess
{
public:
    explicit UpdateTestAccess(Update &window)
        : w(window)
    { }

    QLineEdit *urlEdit() const { return w.urlEdit; }
    QLineEdit *fileNameEdit() const { return w.fileNameEdit; }
    QLineEdit *directoryEdit() const { return w.directoryEdit; }
    QLabel *statusLabel() const { return w.statusLabel; }
    QPushButton *downloadButton() const { return w.downloadButton; }
    QCheckBox *launchCheck() const { return w.launchCheck; }
    QNetworkReply *reply() const { return w.reply; }
    QFile *outputFile() const { return w.outputFile.get(); }
    QString listingPath() const { return w.listingPath; }
    QString installerBaseName() const { return w.installerBaseName; }
    void setInstallerBaseName(const QString &name) { w.installerBaseName = name; }
    void setListingPath(const QString &path) { w.listingPath = path; }
    void setPolicy(const PolicyRules::Policy &policy) { w.policy = policy; }
    void setBaseUrl(const QString &url) { w.baseUrl = url; }
    QNetworkAccessManager &network() const { return w.network; }

    void downloadFile() { w.downloadFile(); }
    void cancelDownload() { w.cancelDownload(); }
    void scanListing(const QString &path) { w.scanListing(path); }
    // The changelist as downloaded to path.
    void checkVersion(const QString &path)
    {
        QFile file(path);
        w.checkVersion(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    void installUpdate(const QString &path) { w.installUpdate(path, QByteArray()); }
    void fetchInstaller() { w.fetchInstaller(); }

    // The run's own directory inside parent, as a run that found its product
    // makes it, and the downloads go there; empty when it could not be made.
    QString makeRunDirectory(const QString &parent)
    {
        QString failure;
        w.runDirectory = RunDirectory::create(parent, &failure);
        if (!w.runDirectory)
            return QString();
        w.directoryEdit->setText(w.runDirectory->path());
        return w.runDirectory->path();
    }

    // Starts a download of url saved as fileName into dir.
    void download(const QString &url, const QString &fileName, const QString &dir)
    {
        w.urlEdit->setText(url);
        w.fileNameEdit->setText(fileName);
        w.directoryEdit->setText(dir);
        w.downloadFile();
    }

private:
    Update &w;
};

// A fresh window whose construction ended at once (no product beside the test
// program); runEnd then watches only what the test makes it do.
struct TestRun
{
    Update window;
    RunEnd runEnd;
    UpdateTestAccess access{window};
};

#endif
