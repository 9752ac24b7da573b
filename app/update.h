#ifndef UPDATE_H
#define UPDATE_H

#include "cache/check_round.h"
#include "cache/trust_record.h"
#include "rules/changelist_claim.h"
#include "download/download_failure.h"
#include "download/read_pacer.h"
#include "download/installer_transfer.h"
#include "download/transfer_engine.h"
#include "policy/policy_rules.h"
#include "rules/transfer_rules.h"

#include <QDialog>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QAuthenticator;
class QCheckBox;
class QFile;
class QLabel;
class QLineEdit;
class QNetworkProxy;
class QNetworkReply;
class QNetworkRequest;
class QPushButton;
class QSslError;
QT_END_NAMESPACE

class BlockFetch;
class ProcessLock;
class ProgressDialog;
class RunDirectory;

// The hidden main window. Its form fields carry the next download between the
// steps of the update procedure; it is never shown.
//
// The steps of a run, in order: member, file, and what hands over to the next.
//
//  1 Update::Update     app/update.cpp                 detectProduct, followPolicy, then ends at
//                                                      once when another run of the product is
//                                                      under way (app/single_run.h), else makes
//                                                      the run directory (app/run_directory.h)
//    detectProduct      update/product_detection.cpp   fills UpdateNames (none found: close)
//    followPolicy       policy/run_policy.cpp          the administrator's policy
//                                                      (policy/policy_source.h): updates off or
//                                                      checked too recently: close; else the
//                                                      base URL (a mirror) for the run
//    sweepStaleRuns     app/stale_runs.cpp             removes what earlier runs left, moves a
//                                                      cut installer transfer into this run
//    downloadFile       download/download_start.cpp    fetches the listing as "download.txt"
//  2 beginRequest       download/transfer.cpp          every GET (the first notes the check's
//                                                      time, recordCheck), handed to the transfer engine
//                                                      (download/transfer_engine.h: redirects,
//                                                      limits, caps, disk reserve, lengths and
//                                                      ranges, the hash); takeAnswer notes the
//                                                      installer's validator, httpReadyRead keeps
//                                                      its record up; the listing and changelist
//                                                      ask whether the copy kept from the last
//                                                      check changed (conditionalHeaders,
//                                                      download/conditional_check.cpp)
//    httpFinished       download/transfer.cpp          cancelled, failed (failTransfer),
//                                                      unchanged (takeNotModified: the kept copy),
//                                                      an installer to continue (scheduleContinuation,
//                                                      download/continuation.cpp) or
//                                                      done: dispatched by savedFileKind to
//  3 scanListing        update/listing_scan.cpp        Listing: stageForNextCheck,
//                                                      fetchServerFile(changelist)
//    changelistArrived  update/changelist_trust.cpp    Changelist: stageForNextCheck; unsigned build:
//                                                      acceptCheck, checkVersion; signed:
//                                                      fetchServerFile(its signature)
//    checkChangelistSignature                          ChangelistSignature: verified, current, this
//                       update/changelist_trust.cpp    product's and not older than the newest seen
//                                                      (cache/trust_record.h): acceptCheck,
//                                                      checkVersion; else refuseCheck (once more
//                                                      without a kept copy refused) or ends as
//                                                      "no update" (tellOfFreeze)
//  4 checkVersion       update/version_check.cpp       compares, withinRollout
//                                                      (update/changelist_trust.cpp), the
//                                                      connection's cost (connectionNote,
//                                                      cost/run_cost.cpp: over its limit or
//                                                      roaming, no prompt), asks the user;
//                                                      Yes: fetchInstaller
//    fetchInstaller     download/block_update.cpp      from blocks (BlockFetch, download/block_fetch.h)
//                                                      when the listing names the installer's index
//                                                      and there are seeds: blockFetchFinished
//                                                      hands over to 5; else or on failure
//                                                      fetchServerFile(installer), which
//                                                      goes on from a partial file left with its
//                                                      record (partialToContinue)
//  5 handOverInstaller  installer/signature_check.cpp  Installer: unsigned build: installUpdate;
//                                                      signed: keeps archive and digest,
//                                                      fetchServerFile(signature)
//    checkSignature     installer/signature_check.cpp  Signature: verified: installUpdate
//  6 installUpdate      installer/install_update.cpp   Zip7z::extract (installer/zip7z.cpp) with
//                                                      the archiver placed in the run directory,
//                                                      starts the product, close
//
// Every step that ends the run calls close(); the application quits on that
// (app/run_end.h), as it does on SIGTERM, SIGHUP and SIGINT (app/termination_signals.h). Beside the chain:
// slotAuthenticationRequired (download/authentication.cpp) and proxyAuthenticationRequired
// (download/proxy_authentication.cpp) ask the user through askForCredentials, sslErrors
// (download/authentication.cpp) through its "SSL Errors" box, every transfer's limits held
// while they wait (holdTransfers);
// cancelDownload ends a transfer (download/transfer.cpp); the installer's partial file, its record and its
// continuation are in download/continuation.cpp; every error box goes through
// app/error_box.h; the "step:" lines that mark the phases for timing tools
// through app/step_log.h.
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
    void sslErrors(QNetworkReply *errorsMet, const QList<QSslError> &errors);

private:
    void beginRequest(const QUrl &url);
    void showProgress();
    void takeAnswer();
    QList<QPair<QByteArray, QByteArray>> conditionalHeaders(SavedFileKind kind, const QUrl &address) const;
    void noteCheckAnswer(SavedFileKind kind, const TransferEngine::Result &answer);
    bool takeNotModified(SavedFileKind kind, int httpStatus, const QString &path);
    void stageForNextCheck(SavedFileKind kind, const QString &path);
    void acceptCheck();
    void fetchServerFile(const QString &serverName, const QString &localName);
    std::unique_ptr<QFile> openOutputFile(const QString &fileName, bool append = false);
    qint64 partialToContinue(const QString &savedFile, const QUrl &url);
    void hashFileStart(qint64 bytes);
    bool hashFileSlice(qint64 limit);
    bool scheduleContinuation(int httpStatus, ProgramAbort abort);
    void continueInstaller();
    void startInstallerOver();
    bool writeInstallerRecord();
    void keepOrRemovePartialInstaller(ProgramAbort abort);
    void endProgress();
    void detectProduct();
    bool followPolicy();
    void recordCheck();
    void scanListing(const QString &path);
    void changelistArrived(const QString &path);
    void checkChangelistSignature(const QString &signaturePath);
    void tellOfFreeze(TrustRecord::Record record, qint64 now, const QString &reason);
    bool withinRollout(const QString &version);
    std::optional<QString> connectionNote();
    void checkVersion(const QByteArray &downloadedChangelist);
    QStringList seedFiles() const;
    void fetchInstaller();
    void blockFetchFinished(const QString &failure);
    void installUpdate(const QString &archivePath, const QByteArray &digest);
    void handOverInstaller(const QString &path, const QByteArray &digest);
    void checkSignature(const QString &path);
    void refuseInstaller(const QString &reason, bool checked);
    void discardUnverifiedArchive();
    void failTransfer(const QString &reason, DownloadFailure failure, const QString &answer);
    void hashCatchUp();
    void showError(const QString &text);
    void proxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator);
    void askForCredentials(QAuthenticator *authenticator, const QString &host, const QString &user,
                           const QString &password);
    void holdTransfers(bool hold);

    QLabel *statusLabel = nullptr;
    QLineEdit *urlEdit = nullptr;
    QPushButton *downloadButton = nullptr;
    QCheckBox *launchCheck = nullptr;
    QLineEdit *fileNameEdit = nullptr;
    QLineEdit *directoryEdit = nullptr;

    // The administrator's policy (policy/policy_rules.h) and the server's
    // files directory it leaves: the compiled-in one or a mirror.
    PolicyRules::Policy policy;
    QString baseUrl;
    bool checkRecorded = false;

    QUrl currentUrl;
    QString listingPath;
    // The downloaded changelist, read once on arrival: what its signature is
    // checked against (a signed build) and what the version check reads; and
    // what its signature vouches for once it passed.
    QByteArray changelist;
    std::optional<ChangelistClaim> acceptedClaim;
    QString installerBaseName;
    // This is the product's only run (app/single_run.h); let go after the run directory went.
    std::unique_ptr<ProcessLock> singleRunLock;
    // Where every file of this run lives; removed when the window goes.
    std::unique_ptr<RunDirectory> runDirectory;
    QNetworkAccessManager network;
    // The administrator's cap on the rate of every transfer of the run (block ranges too).
    ReadPacer pacer;
    // Every request of the window goes through it, one at a time.
    TransferEngine transfers{network};
    // The engine's running reply; null when none runs.
    QNetworkReply *reply = nullptr;
    // The installer put together from blocks (download/block_update.cpp), before
    // any whole download; gone once it has ended.
    std::unique_ptr<BlockFetch> blockFetch;
    std::unique_ptr<QFile> outputFile;
    // The user cancelled the transfer (cancelDownload).
    bool requestAborted = false;

    // The installer's own state across its tries and until its signature is checked.
    InstallerTransfer installerTransfer;
    // One dialog through all tries; its bar counts the whole file.
    QPointer<ProgressDialog> progressDialog;

    // The check's answers (download/conditional_check.cpp), kept for the next
    // check once the run accepted them together; and whether a refused
    // changelist was already asked for again without the copy kept before.
    CheckRound checkRound;
    bool checkAskedAgain = false;

    friend class UpdateTestAccess;
};

#endif
