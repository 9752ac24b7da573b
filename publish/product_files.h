#ifndef PRODUCT_FILES_H
#define PRODUCT_FILES_H

#include "rules/update_names.h"

#include <QString>
#include <QStringList>

// The names under which the updater asks the server for one product's files.
struct ProductFiles
{
    QString product;       // "KELVANTIR"
    QString changelist;    // "KELVANTIR_Changelist.txt"
    QString installerStem; // "KELVANTIR_Installer_Ver_"
    QString exe;           // "KELVANTIR.exe", at the top level of the installer archive

    // The changelist's signature, whose trusted comment is a ChangelistClaim.
    QString changelistSignature() const { return changelist + UpdateNames::signatureSuffix; }
    QString installerBase(const QString &version) const { return installerStem + version; }
    QString installerName(const QString &version) const
    {
        return installerBase(version) + UpdateNames::exeSuffix;
    }
    QString signatureName(const QString &version) const
    {
        return installerName(version) + UpdateNames::signatureSuffix;
    }
    QString blockIndexName(const QString &version) const
    {
        return installerName(version) + UpdateNames::blockIndexSuffix;
    }
    // Everything one release puts beside the changelist, installer first: what
    // a prune removes together. A file added to releases belongs here too.
    QStringList releaseFileNames(const QString &version) const
    {
        return {installerName(version), signatureName(version), blockIndexName(version)};
    }
};

// The products the updater knows, in the order it tests them.
QStringList productNames();

// False when product is none of them (the name is compared exactly).
bool productFilesFor(const QString &product, ProductFiles *files);

#endif
