#ifndef RELEASE_H
#define RELEASE_H

#include <QString>
#include <QStringList>

// updater-publish release: puts one installer into a files directory with its
// signature, changelist entry and index page. Returns the exit code.
int runRelease(const QStringList &arguments, const QString &archiver);

#endif
