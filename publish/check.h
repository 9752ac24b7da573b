#ifndef CHECK_H
#define CHECK_H

#include <QString>
#include <QStringList>

// updater-publish check: what the updater would be offered by a files
// directory or a live server, and why not. Returns the exit code.
int runCheck(const QStringList &arguments, const QString &archiver);

#endif
