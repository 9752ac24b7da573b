#ifndef STATUS_H
#define STATUS_H

#include <QString>
#include <QStringList>

// updater-publish status: what a files directory publishes for each product
// in it, and whether check would accept it. Returns the exit code.
int runStatus(const QStringList &arguments, const QString &archiver);

#endif
