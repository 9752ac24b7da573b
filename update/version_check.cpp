/*
 * Decides whether to offer the downloaded changelist's version, asks the user, and starts the
 * installer download, ending the run with close() at the first check that fails. The checks run in
 * order: first lines against the installed changelist, version text safety, newer-only for signed
 * builds, the policy maximum, the rollout, and the connection note. Only after the user agrees is
 * the listing saved at listingPath searched for the matching installer.
 */
#include "app/box_details.h"
#include "app/build_config.h"
#include "app/error_box.h"
#include "app/support_log.h"
#include "app/update.h"
#include "app/window_made.h"
#include "rules/transfer_rules.h"
#include "rules/listing_match.h"
#include "rules/release_notes.h"
#include "rules/update_names.h"
#include "rules/version_rules.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

void Update::checkVersion(const QByteArray &downloadedChangelist)
{
    // The installed changelist lives beside the running executable.
    const QString localPath = QCoreApplication::applicationDirPath() + QLatin1Char('/')
        + UpdateNames::localChangelistName;
    QFile localFile(localPath);
    qCDebug(SupportLog::installedChangelist) << localPath;

    // Without an installed changelist there is nothing to compare against, so no update is
    // offered.
    if (!localFile.open(QIODevice::ReadOnly)) {
        close();
        return;
    }
    // A changelist is never larger than its download cap.
    const QByteArray downloaded = downloadedChangelist.left(sizeCapFor(SavedFileKind::Changelist));
    const QString downloadedLine = changelistFirstLine(downloaded);
    // The line end is removed before comparing, since offersUpdate counts terminators as a
    // difference.
    const QString localLine = withoutLineEnd(QString::fromUtf8(localFile.readLine()));
    // Any difference counts here, not only a newer version; identical first lines, or either not
    // starting with a digit, end the run.
    if (!offersUpdate(downloadedLine, localLine)) {
        close();
        return;
    }

    const QString version = versionText(downloadedLine);
    // Checked before the version is shown or joined into the installer's file name at
    // installerBaseName.
    const QString unsafe = unsafeVersionReason(version);
    if (!unsafe.isEmpty()) {
        qWarning() << "Refusing the version text" << version << "from the server:" << unsafe;
        close();
        return;
    }
    // The listing and changelist come over plain HTTP: a signed build offers
    // only a newer version, so a genuine older installer cannot be pushed back.
    if (isSignedBuild()) {
        const QString installed = versionText(localLine);
        // Equal and older both stop: for example a server "2.0" against an installed "2.1".
        if (compareVersions(version, installed) != VersionOrder::Greater) {
            qInfo() << "Not offering" << version << "over the installed" << installed
                    << ": only a newer version is installed";
            close();
            return;
        }
    }

    // Applies only when the policy sets a maximum.
    if (policy.maximumVersion && !PolicyRules::withinMaximum(version, *policy.maximumVersion)) {
        qInfo().noquote() << QStringLiteral(
                                 "Not offering %1: the organization's policy allows versions up to %2")
                                 .arg(version, *policy.maximumVersion);
        close();
        return;
    }
    if (!withinRollout(version)) {
        close();
        return;
    }
    const std::optional<QString> connection = connectionNote();
    // A missing note ends the run; otherwise its text becomes the box's informative text.
    if (!connection) {
        close();
        return;
    }

    // NoButton leaves only the three buttons added below.
    QMessageBox prompt(QMessageBox::Information, tr("Check for update"),
                       tr("New software version (%1) detected, would you like to update automatically?")
                           .arg(QDir::toNativeSeparators(version)),
                       QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Plain text keeps server-supplied text from being read as rich text.
    prompt.setTextFormat(Qt::PlainText);
    prompt.setInformativeText(*connection);
    // The roles only place the buttons; the outcome is decided by comparing clickedButton() with
    // these pointers.
    QPushButton *yesButton = prompt.addButton(tr("Yes"), QMessageBox::DestructiveRole);
    prompt.addButton(tr("No"), QMessageBox::NoRole);
    QPushButton *websiteButton = prompt.addButton(tr("Visit website"), QMessageBox::YesRole);
    // Plain text in the box, whatever the server wrote; none: no details button.
    // Users of a managed computer learn why their updates may differ from others'.
    const QString managed = policy.managed()
        ? tr("Updates on this computer are managed by your organization.")
        : QString();
    // The release notes come from the capped download, the same bytes the first line was read
    // from.
    prompt.setDetailedText(PolicyRules::promptDetails(releaseNotes(downloaded), managed));
    reachDetails(prompt);
    // If the window cannot be made, the run ends before exec() could block.
    if (!windowMade(prompt)) {
        close();
        return;
    }
    prompt.exec();

    if (prompt.clickedButton() == websiteButton) {
        QDesktopServices::openUrl(QUrl(QString::fromUtf8(vendorDownloadPage), QUrl::TolerantMode));
        close();
        return;
    }
    // Pressing No or closing the box both leave clickedButton() different from yesButton.
    if (prompt.clickedButton() != yesButton) {
        close();
        return;
    }

    // Stem and version are joined directly, with nothing between them.
    installerBaseName = UpdateNames::installerStem + version;
    // The installer search is case-sensitive, unlike the changelist search.
    if (!listingHasLine(listingPath,
                        [this](const QString &line) { return isInstallerLine(line, installerBaseName); })) {
        // The user has just agreed: tell them why nothing happens.
        showErrorBox(
            this,
            tr("The update %1 is not available for download yet. Please try again later. "
               "If this keeps happening, contact the vendor.")
                .arg(version),
            tr("The server's listing %1 names no file %2.")
                .arg(baseUrl,
                     UpdateNames::installerFileName(installerBaseName, UpdateNames::InstallerFile::Served)));
        close();
        return;
    }
    fetchInstaller();
}
