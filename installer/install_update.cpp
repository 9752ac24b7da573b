#include "app/error_box.h"
#include "app/run_directory.h"
#include "app/support_log.h"
#include "app/termination_signals.h"
#include "app/update.h"
#include "cache/seed_cache.h"
#include "installer/install_plan.h"
#include "installer/zip7z.h"
#include "rules/update_names.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

void Update::installUpdate(const QString &archivePath, const QByteArray &digest)
{
    const InstallPlan plan = installPlanFor(archivePath, UpdateNames::productExe);
    QString outputText;
    QString failure;
    const bool unpacked = Zip7z::extract(archivePath, plan.destinationDir, plan.archiverDir, &outputText,
                                         &failure);
    qCDebug(SupportLog::archiverOutput) << outputText;
    // The run is being ended from outside: nothing more is started or shown.
    if (terminationRequested()) {
        close();
        return;
    }

    // Only a fully unpacked installer is started; anything less gets a clear word.
    if (unpacked) {
        if (!QFileInfo(plan.productPath).isFile())
            failure = tr("The installer does not contain %1.").arg(UpdateNames::productExe);
        else if (!QProcess::startDetached(plan.productPath, QStringList()))
            failure = tr("%1 could not be started.").arg(QDir::toNativeSeparators(plan.productPath));
        else {
            if (runDirectory)
                runDirectory->keep(plan.destinationDir); // the product runs from there
            // The unpacked copy is what runs, so the archive itself can go.
            SeedCache::keepSeed(archivePath, UpdateNames::installerStem, digest);
        }
    }
    if (!failure.isEmpty()) {
        QString details = failure;
        if (!outputText.trimmed().isEmpty())
            details += tr("\n\nArchiver output:\n%1").arg(outputText.trimmed());
        showErrorBox(this,
                     tr("The update could not be installed. Please try again later. "
                        "If this keeps happening, contact the vendor."),
                     details);
    }
    close();
}
