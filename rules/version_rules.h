#ifndef VERSION_RULES_H
#define VERSION_RULES_H

#include <QString>

// A changelist's first line as read, without its line end (CR, LF): the line
// end is how the file was saved, not part of the version or its notes.
QString withoutLineEnd(const QString &line);

// A changelist's first line as the updater reads it: up to the first line
// feed, decoded as UTF-8, without its line end. What a signed claim names.
QString changelistFirstLine(const QByteArray &changelist);

// Whether text begins with a decimal digit, as every version and changelist
// first line the updater takes does.
bool beginsWithDigit(const QString &text);

// Whether version is one the updater takes: it begins with a decimal digit
// and is safe (unsafeVersionReason).
bool isUsableVersion(const QString &version);

// Whether the two changelist first lines offer an update: both begin with a
// decimal digit and they differ (case included). Takes lines without line end.
bool offersUpdate(const QString &downloadedFirstLine, const QString &localFirstLine);

// Whether a downloaded changelist's first line (without line end) is one the
// updater can use: it begins with a decimal digit and its version text is safe.
bool isChangelistFirstLine(const QString &downloadedFirstLine);

// The version text: the first line up to its first "[", spaces removed.
QString versionText(const QString &downloadedFirstLine);

// Why a version text may not be used to build a file name and URL, or an empty
// string when it is safe: only ASCII letters, digits and ".-_+", and no "..".
QString unsafeVersionReason(const QString &version);

// How an offered version stands to the installed one, compared component by
// component at the dots: each component by its leading number, then by the
// rest as text. A component without a leading number makes two different
// versions incomparable; a version that is a prefix of the other is lower.
enum class VersionOrder { Lower, Equal, Greater, Incomparable };
VersionOrder compareVersions(const QString &offered, const QString &installed);

#endif
