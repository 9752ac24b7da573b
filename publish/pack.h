#ifndef PACK_H
#define PACK_H

#include <QString>
#include <QStringList>

// updater-publish pack: makes an installer archive of a directory tree that
// an update from blocks reuses (publish/pack_plan.h). Returns the exit code.
int runPack(const QStringList &arguments, const QString &archiver);

#endif
