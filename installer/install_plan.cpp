/*
 * Derives every install location from the archive path alone and builds the archiver's command
 * line, with the type switch and the platform's output switches taken from the archiver-name
 * rules.
 */
#include "installer/install_plan.h"

#include "rules/archiver_names.h"
#include "rules/update_names.h"

#include <QFileInfo>

QStringList archiverArguments(const QString &archivePath, const QString &destinationDir, ArchiveType type)
{
    return QStringList{QStringLiteral("x"), archiverTypeSwitch(type), archivePath,
                       QStringLiteral("-o") + destinationDir, QStringLiteral("-aoa")}
    + archiverOutputSwitches();
}

InstallPlan installPlanFor(const QString &archivePath, const QString &productExe)
{
    InstallPlan plan;
    // Cuts the suffix's length off the end without checking that the path ends in it.
    plan.destinationDir = archivePath.left(archivePath.length() - UpdateNames::savedInstallerSuffix.length());
    plan.archiverDir = QFileInfo(archivePath).path() + QStringLiteral("/archiver");
    plan.productPath = plan.destinationDir + QLatin1Char('/') + productExe;
    return plan;
}
