#include "publish/product_files.h"

#include "update/update_names.h"

namespace {

// The updater's name table before detection holds the bare names; detection
// puts the product's prefix in front of them.
QStringList prefixes()
{
    return {UpdateNames::primaryPrefix, UpdateNames::secondaryPrefix};
}

} // namespace

QStringList productNames()
{
    QStringList names;
    for (const QString &prefix : prefixes())
        names << prefix.chopped(1);
    return names;
}

bool productFilesFor(const QString &product, ProductFiles *files)
{
    for (const QString &prefix : prefixes()) {
        if (prefix.chopped(1) != product)
            continue;
        files->product = product;
        files->changelist = prefix + UpdateNames::changelistName;
        files->installerStem = prefix + UpdateNames::installerStem;
        files->exe = product + QStringLiteral(".exe");
        return true;
    }
    return false;
}
