#ifndef INSTALL_PLAN_H
#define INSTALL_PLAN_H

#include "rules/archive_type.h"

#include <QString>
#include <QStringList>

// Where an installer archive is unpacked, where the archiver that unpacks it is
// placed and which program is started afterwards.
struct InstallPlan
{
    QString destinationDir;
    QString archiverDir;
    QString productPath;
};

// The archive path without its ".zip" is the destination; the product is
// started from there. The archiver goes into "archiver" beside the archive, in
// the run's own directory: every name a run saves or unpacks to there begins
// with the product's name or is the listing's, so none can be it.
InstallPlan installPlanFor(const QString &archivePath, const QString &productExe);

// "x" "-t<type>" archive "-o<destination>" "-aoa": extract with paths, as the type the
// archive's first bytes tell (never Other), overwrite without asking; on Windows
// followed by the output switch of archiverOutputSwitches().
QStringList archiverArguments(const QString &archivePath, const QString &destinationDir, ArchiveType type);

#endif
