/*
 * Classifies lines of a saved directory listing by searching them with white space removed, and
 * scans a listing file for the first line a matcher accepts.
 */
#include "rules/listing_match.h"
#include "rules/update_names.h"

#include <QFile>
#include <QRegExp>

QString withoutWhiteSpace(const QString &line)
{
    // Every white-space character goes, including inside names, so "a b.txt" matches "ab.txt".
    return QString(line).remove(QRegExp(QStringLiteral("\\s"), Qt::CaseSensitive, QRegExp::RegExp));
}

bool isChangelistLine(const QString &line, const QString &changelistName)
{
    const QString searchText = changelistName + QStringLiteral("</a>");
    return withoutWhiteSpace(line).indexOf(searchText, 0, Qt::CaseInsensitive) != -1;
}

bool isInstallerLine(const QString &line, const QString &installerBaseName)
{
    return withoutWhiteSpace(line).indexOf(installerBaseName, 0, Qt::CaseSensitive) != -1;
}

ListingLineKind listingLineKind(const QString &line, const QString &changelistName,
                                const QString &installerStem)
{
    // The changelist test comes first and ignores case; every later test respects case.
    if (isChangelistLine(line, changelistName))
        return ListingLineKind::Changelist;
    const QString compact = withoutWhiteSpace(line);
    if (!compact.contains(installerStem))
        return ListingLineKind::Other;
    // The signature suffix is tested before the block index, so a line containing both counts as
    // Signature.
    if (compact.contains(UpdateNames::signatureSuffix))
        return ListingLineKind::Signature;
    if (compact.contains(UpdateNames::exeSuffix + UpdateNames::blockIndexSuffix))
        return ListingLineKind::BlockIndex;
    return ListingLineKind::Installer;
}

bool listingHasLine(const QString &listingPath, const std::function<bool(const QString &)> &matches)
{
    QFile listing(listingPath);
    if (!listing.open(QIODevice::ReadOnly))
        return false;
    while (!listing.atEnd()) {
        // readLine keeps the line end; the matchers shown drop it with the rest of the white
        // space. An unreadable file and no match both give false.
        if (matches(QString::fromUtf8(listing.readLine())))
            return true;
    }
    return false;
}
