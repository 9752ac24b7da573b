#ifndef UPDATE_H
#define UPDATE_H

#include "installer/archive_hash.h"

#include <QDialog>
#include <QNetworkAccessManager>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>

QT_BEGIN_NAMESPACE
class QAuthenticator;
class QCheckBox;
class QFile;
class QLabel;
class QLineEdit;
class QNetworkProxy;
class QNetworkReply;
class QPushButton;
class QSslError;
QT_END_NAMESPACE

class RunDirectory;

// The hidden main window. Its form fields carry the next download between the
// steps of the update procedure; it is never shown.
class Update : public QDialog
{
    Q_OBJECT

public:
    explicit Update(QWidget *parent = nullptr);
    ~Update() override;

private slots:
    void downloadFile();
    void cancelDownload();
    void httpFinished();
    void httpReadyRead();
    void enableDownloadButton();
    void slotAuthenticationRequired(QNetworkReply *, QAuthenticator *authenticator);
    void sslErrors(QNetworkReply *, const QList<QSslError> &errors);

private:
    void beginRequest(const QUrl &url);
    std::unique_ptr<QFile> openOutputFile(const QString &fileName);
    void detectProduct();
    void scanListing(const QString &path);
    void checkVersion(const QString &path);
    void installUpdate(const QString &archivePath);
    void handOverInstaller(const QString &path);
    void refuseInstaller(const QString &reason);
    void discardUnverifiedArchive();
    void failTransfer(const QString &reason);
    void transferStalled();
    void showError(const QString &text);
    void proxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator);
    void askForCredentials(QAuthenticator *authenticator, const QString &host, const QString &user,
                           const QString &password);

    QLabel *statusLabel = nullptr;
    QLineEdit *urlEdit = nullptr;
    QPushButton *downloadButton = nullptr;
    QCheckBox *launchCheck = nullptr;
    QLineEdit *fileNameEdit = nullptr;
    QLineEdit *directoryEdit = nullptr;

    QUrl currentUrl;
    QString listingPath;
    QString installerBaseName;
    // Where every file of this run lives; removed when the window goes.
    std::unique_ptr<RunDirectory> runDirectory;
    QNetworkAccessManager network;
    QNetworkReply *reply = nullptr;
    std::unique_ptr<QFile> outputFile;
    bool requestAborted = false;

    // Guards of a single download: redirect hops followed, the idle timer, and
    // the reason when the program itself aborted the reply (stall, write error).
    int redirectCount = 0;
    QTimer idleTimer;
    QString abortReason;
    // The most bytes the current download may have (-1: no cap).
    qint64 bodySizeCap = -1;

    // The installer archive while its signature downloads, and its digest
    // taken as it was written; empty otherwise.
    QString unverifiedArchive;
    QByteArray unverifiedDigest;
    ArchiveHash archiveHash;

    friend class UpdateTestAccess;
};

#endif
