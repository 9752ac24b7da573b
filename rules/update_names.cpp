/*
 * Holds the process-wide table of update file names and fills it for a detected product. set()
 * picks the prefix for the product and rebuilds the changelist name, installer stem, product name
 * and executable from it. installerFileName() puts one of the fixed suffixes after an installer's
 * base name. productForEntries() decides the product from the executable names that detection
 * passes in, so it runs before set() is called with its result.
 */
#include "rules/update_names.h"

namespace UpdateNames {
// Defined in this file before the variables built from them, so these are initialized first.
const QString changelistBase = QStringLiteral("Changelist.txt");
const QString installerStemBase = QStringLiteral("Installer_Ver_");

// The prefixes stay mutable; set() reads whatever they hold when it is called.
QString primaryPrefix = QStringLiteral("KELVANTIR_");
QString secondaryPrefix = QStringLiteral("BrindleQuarry_");
// Until set() runs, the changelist name and installer stem carry no product prefix.
QString changelistName = changelistBase;
QString installerStem = installerStemBase;
QString productExe = QStringLiteral("");
QString productName;

// Example: base "KELVANTIR_Installer_Ver_3.2.1" with SavedSignature gives
// "KELVANTIR_Installer_Ver_3.2.1.zip.minisig".
QString installerFileName(const QString &baseName, InstallerFile file)
{
    switch (file) {
    case InstallerFile::Served:
        return baseName + exeSuffix;
    case InstallerFile::ServedSignature:
        return baseName + exeSuffix + signatureSuffix;
    case InstallerFile::ServedBlocks:
        return baseName + exeSuffix + blockIndexSuffix;
    case InstallerFile::Saved:
        return baseName + savedInstallerSuffix;
    case InstallerFile::SavedSignature:
        return baseName + savedInstallerSuffix + signatureSuffix;
    case InstallerFile::Assembling:
        // Assembling leaves the switch and takes the name built after it, as any value the switch
        // does not list would.
        break;
    }
    return baseName + QStringLiteral(".assembling");
}

void set(Product product)
{
    // Any product other than the two named gets an empty prefix, so every name falls back to its
    // base.
    const QString prefix = product == Product::Kelvantir ? primaryPrefix
        : product == Product::BrindleQuarry              ? secondaryPrefix
                                                         : QString();
    // Built from the constant base, not from the current name, so calling set() twice does not put
    // the prefix on twice.
    changelistName = prefix + changelistBase;
    // chopped(1) drops the prefix's trailing underscore: "KELVANTIR_" becomes "KELVANTIR".
    productName = prefix.isEmpty() ? QString() : prefix.chopped(1);
    installerStem = prefix + installerStemBase;
    productExe = product == Product::Kelvantir ? QStringLiteral("KELVANTIR") + exeSuffix
        : product == Product::BrindleQuarry    ? QStringLiteral("BrindleQuarry") + exeSuffix
                                               : QStringLiteral("");
}
} // namespace UpdateNames

// Each entry is tested for the primary needle first, so an entry holding both needles counts for
// the primary product.
Product productForEntries(const QStringList &entries, const QString &primaryPrefix,
                          const QString &secondaryPrefix)
{
    // The primary needle drops the underscore; the secondary keeps it, so a
    // plain "BrindleQuarry.exe" is not taken for the second product.
    const QString primaryNeedle = primaryPrefix.left(primaryPrefix.length() - 1);
    // With secondaryPrefix "BrindleQuarry_", an entry "brindlequarry_setup.exe" matches without
    // regard to case.
    const QString &secondaryNeedle = secondaryPrefix;
    for (const QString &entry : entries) {
        if (entry.indexOf(primaryNeedle, 0, Qt::CaseInsensitive) != -1)
            return Product::Kelvantir;
        if (entry.indexOf(secondaryNeedle, 0, Qt::CaseInsensitive) != -1)
            return Product::BrindleQuarry;
    }
    // Reached for an empty list or when no entry holds either needle.
    return Product::None;
}
