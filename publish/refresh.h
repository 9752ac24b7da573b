#ifndef REFRESH_H
#define REFRESH_H

#include <QStringList>

// updater-publish refresh: signs a product's current changelist again with a
// new time and expiry, so a directory without a new release stays current.
// Returns the exit code.
int runRefresh(const QStringList &arguments);

#endif
