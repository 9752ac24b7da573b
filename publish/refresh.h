#ifndef REFRESH_H
#define REFRESH_H

#include "publish/product_files.h"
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
    QString passwordFile;
    QString filesDir;
};

// The options refresh and rollout share: the product, the files directory,
// the key, its password file and the expiry.
struct ChangelistSigningOptions
{
    ChangelistSigningOptions();
    void addTo(QCommandLineParser *parser) const;
    // Reads them once parsed: -1 to go on, else the exit code of a usage error.
    int read(const QCommandLineParser &parser, const QString &subcommand, ProductFiles *files, int *days,
             RefreshPaths *paths) const;
    // How they are written in a usage line.
    static QString usage();
    static QStringList required();

    QCommandLineOption product, dir, key, passwordFile, expiresIn;
};

// Signs the changelist in paths.filesDir again for days under the directory's
// lock, keeping what the current claim vouches for but the rollout when one
// is given (updater-publish rollout). Returns the exit code.
int signChangelistAgain(const ProductFiles &files, int days, const RefreshPaths &paths,
                        const std::optional<Rollout> &rollout);

#endif
