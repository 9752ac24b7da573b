/*
 * Builds the hidden form of Update and starts a run. The constructor wires the transfer engine,
 * the installer's timers and the network manager's prompts to Update's slots. It then stops early
 * when no product was found, when the policy forbids a check or when another run holds the
 * product's lock. Otherwise it makes the run's private directory in the temporary location, sweeps
 * what earlier runs left there and starts the first download. The destructor takes things apart in
 * order: transfers and open files first, then the run directory, then the single-run lock.
 */
#include "app/update.h"

#include "app/build_config.h"
#include "app/error_box.h"
#include "app/run_directory.h"
#include "app/single_run.h"
#include "app/stale_runs.h"
#include "download/block_fetch.h"
#include "lock/process_lock.h"
#include "rules/update_names.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QAuthenticator>
#include <QLineEdit>
#include <QNetworkReply>
#include <QSslError>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// The user's temporary directory, or the current one when there is none; each
// run saves into a private directory of its own made inside it.
QString downloadDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::currentPath();
    // Native separators, because the path is shown in the form and in error texts.
    return QDir::toNativeSeparators(dir);
}

} // namespace

Update::Update(QWidget *parent)
    : QDialog(parent)
{
    statusLabel = new QLabel(tr("Please enter the URL of a file you want to download.\n\n"), this);
    // The compiled-in server directory; followPolicy, called further down, may replace it with a
    // mirror.
    baseUrl = QString::fromUtf8(updateBaseUrl);
    urlEdit = new QLineEdit(baseUrl);
    downloadButton = new QPushButton(tr("Download"));
    launchCheck = new QCheckBox(QStringLiteral("Launch file"));
    fileNameEdit = new QLineEdit(UpdateNames::listingFileName);
    directoryEdit = new QLineEdit;

    // One pacer for the engine, so the administrator's rate cap holds across every request of the
    // run.
    transfers.setPacer(&pacer);
    connect(&transfers, &TransferEngine::requestSent, this, [this](QNetworkReply *sent) {
        // Set on each sent request, so reply and currentUrl always describe the latest GET,
        // redirects and continuations included.
        reply = sent;
        currentUrl = sent->url();
    });
    connect(&transfers, &TransferEngine::answered, this, &Update::takeAnswer);
    connect(&transfers, &TransferEngine::bodyWritten, this, &Update::httpReadyRead);
    connect(&transfers, &TransferEngine::finished, this, &Update::httpFinished);
    // Single-shot, so each scheduling of a continuation fires it once; the hash catch-up timer
    // keeps its default and repeats until stopped.
    installerTransfer.continuationTimer.setSingleShot(true);
    connect(&installerTransfer.continuationTimer, &QTimer::timeout, this, &Update::continueInstaller);
    connect(&installerTransfer.hashCatchUpTimer, &QTimer::timeout, this, &Update::hashCatchUp);

    // The dialog's help button is dropped from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("HTTP"));

    // The prompts are connected before any request goes out, so none can arrive unhandled.
    connect(&network, &QNetworkAccessManager::authenticationRequired, this,
            &Update::slotAuthenticationRequired);
    connect(&network, &QNetworkAccessManager::sslErrors, this, &Update::sslErrors);
    connect(&network, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &Update::proxyAuthenticationRequired);

    auto *formLayout = new QFormLayout;
    urlEdit->setClearButtonEnabled(true);
    // The button follows whether the URL field has text.
    connect(urlEdit, &QLineEdit::textChanged, this, &Update::enableDownloadButton);
    formLayout->addRow(tr("&URL:"), urlEdit);
    formLayout->addRow(tr("&Download directory:"), directoryEdit);
    formLayout->addRow(tr("Default &file:"), fileNameEdit);
    launchCheck->setChecked(false);
    formLayout->addRow(launchCheck);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->addLayout(formLayout);
    mainLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Ignored, QSizePolicy::MinimumExpanding));
    statusLabel->setWordWrap(true);
    mainLayout->addWidget(statusLabel);

    downloadButton->setDefault(true);
    connect(downloadButton, &QAbstractButton::clicked, this, &Update::downloadFile);
    auto *quitButton = new QPushButton(tr("Quit"));
    quitButton->setAutoDefault(false);
    connect(quitButton, &QAbstractButton::clicked, this, &QWidget::close);

    auto *buttonBox = new QDialogButtonBox;
    buttonBox->addButton(downloadButton, QDialogButtonBox::ActionRole);
    buttonBox->addButton(quitButton, QDialogButtonBox::RejectRole);
    mainLayout->addWidget(buttonBox);

    urlEdit->setFocus(Qt::OtherFocusReason);

    // Fills UpdateNames; everything below depends on productExe.
    detectProduct();
    // Without a product beside us the run has already been ended: ask the server nothing.
    if (UpdateNames::productExe.isEmpty())
        return;
    // A false answer means updates are off or were checked too recently, and the run has been
    // ended.
    if (!followPolicy())
        return;
    // Claimed before the run directory and the sweep, so a second run leaves the download
    // directory untouched.
    SingleRun single = claimSingleRun(UpdateNames::productExe);
    if (single.anotherRuns) {
        // Started twice (by the product and by the user): the other run asks and installs.
        qInfo().noquote() << "Another run of the updater for" << UpdateNames::productExe
                          << "is under way (it holds" << QDir::toNativeSeparators(single.lockPath)
                          << "): this run ends without a word";
        close();
        return;
    }
    // Held for the whole run and released last in the destructor.
    singleRunLock = std::move(single.lock);
    QString runDirectoryFailure;
    // The failure text is filled only when the directory could not be made.
    runDirectory = RunDirectory::create(downloadDirectory(), &runDirectoryFailure);
    if (!runDirectory) {
        showErrorBox(this,
                     tr("The updater could not make a folder for its downloads. Please check that you may "
                        "write to your temporary folder and that it has free space, then try again."),
                     tr("Unable to create a directory for the downloads in %1: %2.")
                         .arg(downloadDirectory(), runDirectoryFailure));
        close();
        return;
    }
    directoryEdit->setText(QDir::toNativeSeparators(runDirectory->path()));
    // The sweep runs once this run's own directory exists, so a cut installer it finds can be
    // moved into it, and before the first request.
    sweepStaleRuns(downloadDirectory(), runDirectory->path());
    // Starts the chain with the listing.
    downloadFile();
}

Update::~Update()
{
    // Nothing may hold a file of the run directory open while it is removed.
    transfers.cancel();
    // The cancelled reply must no longer be reachable through this member.
    reply = nullptr;
    outputFile.reset();
    blockFetch.reset();
    runDirectory.reset();
    singleRunLock.reset();
}

void Update::showError(const QString &text)
{
    // An Information icon and no detail text, unlike the two-part error boxes.
    showErrorBox(this, text, QString(), ErrorBoxIcon::Information);
}

void Update::enableDownloadButton()
{
    // An empty URL disables the button, which is also the dialog's default for Enter.
    downloadButton->setEnabled(!urlEdit->text().isEmpty());
}
