#ifndef INSTALL_PLAN_H
#define INSTALL_PLAN_H

#include <QString>
#include <QStringList>

// Where an installer archive is unpacked and which program is started afterwards.
struct InstallPlan
{
    QString destinationDir;
    QString productPath;
};

// The archive path without its ".zip" is the destination; the product is
// started from there.
InstallPlan installPlanFor(const QString &archivePath, const QString &productExe);

// "x" archive "-o<destination>" "-aoa": extract with paths, overwrite without asking;
// on Windows followed by the output switch of archiverOutputSwitches().
QStringList archiverArguments(const QString &archivePath, const QString &destinationDir);

#endif
