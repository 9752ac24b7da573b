#ifndef LISTING_MATCH_H
#define LISTING_MATCH_H

#include <QString>

#include <functional>

// A listing line with every white-space character taken out.
QString withoutWhiteSpace(const QString &line);

// Whether a listing line is the changelist's link: the name followed by "</a>",
// anywhere in the line once white space is gone, ignoring case.
bool isChangelistLine(const QString &line, const QString &changelistName);

// Whether a listing line names the installer: case respected.
bool isInstallerLine(const QString &line, const QString &installerBaseName);

// Whether any line of the saved listing at listingPath matches; false when
// it cannot be read.
bool listingHasLine(const QString &listingPath, const std::function<bool(const QString &)> &matches);

// What a listing line is to this product: its changelist's link, an installer,
// an installer's signature or its block index (any version: installerStem, case
// respected), or nothing of it.
enum class ListingLineKind { Other, Changelist, Installer, Signature, BlockIndex };
ListingLineKind listingLineKind(const QString &line, const QString &changelistName,
                                const QString &installerStem);

#endif
