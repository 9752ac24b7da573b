#ifndef REFRESH_H
#define REFRESH_H

#include "publish/password.h"
#include "publish/product_files.h"
#include "publish/refresh_plan.h"
#include "rules/rollout_rules.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <optional>

// updater-publish refresh: signs a product's current changelist again with a
// new time and expiry, so a directory without a new release stays current.
// Returns the exit code.
int runRefresh(const QStringList &arguments);

struct RefreshPaths
{
    QString key;
    PasswordSource password;
    QString filesDir;
};

// The options refresh and rollout share: the product, the files directory,
// the key, where its password comes from, the expiry, and what to sign over
// anyway.
struct ChangelistSigningOptions
{
    ChangelistSigningOptions();
    void addTo(QCommandLineParser *parser) const;
    // Reads them once parsed (the password's source with the environment): -1
    // to go on, else the exit code of a usage error.
    int read(const QCommandLineParser &parser, const QString &subcommand, ProductFiles *files, int *days,
             RefreshPaths *paths, RefreshOptions *options) const;
    // How they are written in a usage line.
    static QString usage();
    static QStringList required();

    QCommandLineOption product, dir, key, expiresIn, replaceFutureSignature, acceptOlderSignature, dryRun;
    PasswordOptions password;
};

// Signs the changelist in paths.filesDir again for days under the directory's
// lock, keeping what the current claim vouches for but the rollout when one
// is given (updater-publish rollout), and records the claim beside the key.
// Returns the exit code.
int signChangelistAgain(const ProductFiles &files, int days, const RefreshPaths &paths,
                        const RefreshOptions &options);

#endif
