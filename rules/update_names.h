#ifndef UPDATE_NAMES_H
#define UPDATE_NAMES_H

#include <QString>
#include <QStringList>

enum class Product { None, Kelvantir, BrindleQuarry };

// Process-wide names of the detected product's update files. Written once by
// product detection, read by the listing scan, version check and unpack.
namespace UpdateNames {
extern QString primaryPrefix;
extern QString secondaryPrefix;
extern QString changelistName;
extern QString installerStem;
extern QString productExe;
extern QString productName; // "KELVANTIR", what a signed changelist names

// The table's start values: what detection puts a product's prefix before.
extern const QString changelistBase;    // "Changelist.txt"
extern const QString installerStemBase; // "Installer_Ver_"

// The fixed parts of the update files' names.
inline const QString listingFileName = QStringLiteral("download.txt");       // the saved server listing
inline const QString localChangelistName = QStringLiteral("changelist.txt"); // beside the program
inline const QString exeSuffix = QStringLiteral(".exe"); // the products, and the installer on the server
inline const QString savedInstallerSuffix = QStringLiteral(".zip"); // the installer as saved
// after the installer's or changelist's name
inline const QString signatureSuffix = QStringLiteral(".minisig");
inline const QString blockIndexSuffix = QStringLiteral(".blocks"); // after the installer's name
// After a saved installer's name: the record of a cut transfer, kept for the next run.
inline const QString partialRecordSuffix = QStringLiteral(".record");

// One installer's files, for its base name (installerStem + version).
enum class InstallerFile {
    Served,          // on the server: "<base>.exe"
    ServedSignature, // "<base>.exe.minisig"
    ServedBlocks,    // its block index, "<base>.exe.blocks"
    Saved,           // in the run directory: "<base>.zip"
    SavedSignature,  // "<base>.zip.minisig"
    Assembling,      // made from blocks before it is the saved one: "<base>.assembling"
};
QString installerFileName(const QString &baseName, InstallerFile file);

// Writes the table for product (None: the start values). Derived from the
// constant bases, so writing it again gives the same names.
void set(Product product);
} // namespace UpdateNames

// Decides the product from executable names in listing order: the first entry
// holding either needle wins, the primary needle tested first (both ignore case).
Product productForEntries(const QStringList &entries, const QString &primaryPrefix,
                          const QString &secondaryPrefix);

#endif
