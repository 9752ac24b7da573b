#ifndef PRUNE_H
#define PRUNE_H

#include <QString>
#include <QStringList>

// updater-publish prune: removes a product's releases older than the last N
// from a files directory and its index page. Returns the exit code.
int runPrune(const QStringList &arguments);

#endif
