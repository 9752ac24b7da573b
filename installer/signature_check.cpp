#include "app/build_config.h"
#include "app/error_box.h"
#include "app/step_log.h"
#include "app/update.h"
#include "rules/signature.h"
#include "rules/update_names.h"

#include <QFile>

// A downloaded installer archive arrives here. With a public key compiled in,
// it waits for its signature (fetched next, saved beside it) and is only
// unpacked once that verifies against the key. digest: the archive's
// BLAKE2b-512 taken as it was put together from blocks; empty when it was
// downloaded whole (then the transfer's own hash gives it).
void Update::handOverInstaller(const QString &path, const QByteArray &digest)
{
    if (!isSignedBuild()) {
        installUpdate(path, digest);
        return;
    }

    installerTransfer.unverifiedArchive = path;
    // Whatever of the file the hash has not caught up with yet is taken now.
    installerTransfer.hashCatchUpTimer.stop();
    while (installerTransfer.hash.active() && hashFileSlice(4 * 1024 * 1024)) { }
    installerTransfer.unverifiedDigest = digest.isEmpty() ? installerTransfer.hash.finish() : digest;
    // A signature left from an earlier run proves nothing about this archive.
    QFile::remove(path + UpdateNames::signatureSuffix);
    fetchServerFile(
        UpdateNames::installerFileName(installerBaseName, UpdateNames::InstallerFile::ServedSignature),
        UpdateNames::installerFileName(installerBaseName, UpdateNames::InstallerFile::SavedSignature));
    // Without a running request downloadFile has told the user why and ended the run.
    if (!reply)
        discardUnverifiedArchive();
}

// The signature of the archive that handOverInstaller keeps waiting.
void Update::checkSignature(const QString &path)
{
    if (installerTransfer.unverifiedArchive.isEmpty()) {
        // No archive of this run waits for it: there is nothing to install.
        QFile::remove(path);
        close();
        return;
    }
    const QString archive = installerTransfer.unverifiedArchive;
    const QByteArray digest = installerTransfer.unverifiedDigest;
    const QString refusal = verifyDigestSignature(
        installerTransfer.unverifiedDigest, path, QByteArray(updatePublicKeys),
        UpdateNames::installerFileName(installerBaseName, UpdateNames::InstallerFile::Served));
    if (!refusal.isEmpty()) {
        refuseInstaller(refusal, true);
        close();
        return;
    }
    logStep(Step::SignatureVerified);
    installerTransfer.unverifiedArchive.clear();
    installerTransfer.unverifiedDigest.clear();
    installUpdate(archive, digest);
}

// An archive that was never verified is not kept, whatever ended its check.
void Update::discardUnverifiedArchive()
{
    if (installerTransfer.unverifiedArchive.isEmpty())
        return;
    QFile::remove(installerTransfer.unverifiedArchive);
    QFile::remove(installerTransfer.unverifiedArchive + UpdateNames::signatureSuffix);
    installerTransfer.unverifiedArchive.clear();
    installerTransfer.unverifiedDigest.clear();
}

// Nothing of an archive that failed its check, or could not be checked, is
// kept or unpacked. checked: the signature was there and the archive failed it.
void Update::refuseInstaller(const QString &reason, bool checked)
{
    discardUnverifiedArchive();
    showErrorBox(this,
                 checked
                     ? tr("The downloaded update did not pass the authenticity check, so it was not "
                          "installed. Please try again later. If this keeps happening, contact the vendor.")
                     : tr("The update could not be checked for authenticity, so it was not installed. "
                          "Please try again later. If this keeps happening, contact the vendor."),
                 reason);
}
