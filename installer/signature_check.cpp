#include "app/build_config.h"
#include "app/error_box.h"
#include "app/update.h"
#include "installer/signature.h"

#include <QFile>
#include <QLineEdit>

// A downloaded installer archive, or its signature, arrives here. With a public
// key compiled in, the archive is only unpacked once its signature (fetched
// next, saved beside it) verifies against that key.
void Update::handOverInstaller(const QString &path)
{
    if (*updatePublicKey == '\0') {
        installUpdate(path);
        return;
    }

    if (unverifiedArchive.isEmpty()) {
        unverifiedArchive = path;
        unverifiedDigest = archiveHash.finish();
        // A signature left from an earlier run proves nothing about this archive.
        QFile::remove(path + QStringLiteral(".minisig"));
        urlEdit->setText(QString::fromUtf8(updateBaseUrl) + installerBaseName + QStringLiteral(".exe.minisig"));
        fileNameEdit->setText(installerBaseName + QStringLiteral(".zip.minisig"));
        downloadFile();
        // Without a running request downloadFile has told the user why and ended the run.
        if (!reply)
            discardUnverifiedArchive();
        return;
    }

    const QString archive = unverifiedArchive;
    const QString refusal = verifyDigestSignature(unverifiedDigest, path, QByteArray(updatePublicKey),
                                                  installerBaseName + QStringLiteral(".exe"));
    if (!refusal.isEmpty()) {
        refuseInstaller(refusal);
        close();
        return;
    }
    unverifiedArchive.clear();
    unverifiedDigest.clear();
    installUpdate(archive);
}

// An archive that was never verified is not kept, whatever ended its check.
void Update::discardUnverifiedArchive()
{
    if (unverifiedArchive.isEmpty())
        return;
    QFile::remove(unverifiedArchive);
    QFile::remove(unverifiedArchive + QStringLiteral(".minisig"));
    unverifiedArchive.clear();
    unverifiedDigest.clear();
}

// Nothing of an archive that failed its check is kept or unpacked.
void Update::refuseInstaller(const QString &reason)
{
    discardUnverifiedArchive();
    showErrorBox(this,
                 tr("The update could not be checked for authenticity, so it was not installed. "
                    "Please try again later. If this keeps happening, contact the vendor."),
                 reason);
}
