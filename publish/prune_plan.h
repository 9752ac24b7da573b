#ifndef PRUNE_PLAN_H
#define PRUNE_PLAN_H

#include "publish/product_files.h"

#include <QString>
#include <QStringList>

// Which of a product's releases a prune removes from a files directory.

// The version a release file of the product names (its installer, signature
// or block index), or an empty string when name is none.
QString releaseFileVersion(const ProductFiles &files, const QString &name);

// The versions whose release files (any of them) are among fileNames, in the
// order their files come.
QStringList fileVersions(const ProductFiles &files, const QStringList &fileNames);

// The versions released in fileNames: those whose installer is among them (a
// signature or block index alone is no release), in the order their files come.
QStringList publishedVersions(const ProductFiles &files, const QStringList &fileNames);

// The files of the versions that at least keep releases are newer than (in the
// updater's version order), never those of current, the version the
// changelist's first line offers. Only a release counts as newer, so a file
// planted under a high version removes nothing; versions the order cannot
// compare are never newer, so an unordered release stays. In the order of fileNames.
QStringList prunedFileNames(const ProductFiles &files, const QStringList &fileNames, const QString &current,
                            int keep);

// Reads --keep's value into keep; why it is not a count of at least one, or an
// empty string.
QString keepRefusal(const QString &value, int *keep);

#endif
