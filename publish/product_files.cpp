/*
 * Maps a product name to the names of the files the updater requests for it, built from the two
 * prefixes UpdateNames provides.
 */
#include "publish/product_files.h"

#include "rules/update_names.h"

namespace {

// Detection puts the product's prefix in front of the table's bases.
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
        // A product's name is its prefix without its last character, the same form productNames
        // lists, so the comparison is exact.
        if (prefix.chopped(1) != product)
            continue;
        files->product = product;
        files->changelist = prefix + UpdateNames::changelistBase;
        files->installerStem = prefix + UpdateNames::installerStemBase;
        files->exe = product + UpdateNames::exeSuffix;
        return true;
    }
    return false;
}
