#ifndef REFRESH_H
#define REFRESH_H

#include "publish/product_files.h"
#include "rules/rollout_rules.h"

#include <QStringList>
#include <optional>

// updater-publish refresh: signs a product's current changelist again with a
// new time and expiry, so a directory without a new release stays current.
// Returns the exit code.
int runRefresh(const QStringList &arguments);

struct RefreshPaths
{
    QString key;
    QString passwordFile;
    QString filesDir;
};

// Signs the changelist in paths.filesDir again for days under the directory's
// lock, keeping what the current claim vouches for but the rollout when one
// is given (updater-publish rollout). Returns the exit code.
int signChangelistAgain(const ProductFiles &files, int days, const RefreshPaths &paths,
                        const std::optional<Rollout> &rollout);

#endif
