#ifndef VERSION_RULES_H
#define VERSION_RULES_H

#include <QString>

// Whether the two changelist first lines offer an update: both begin with a
// decimal digit and they differ (terminators and case included).
bool offersUpdate(const QString &downloadedFirstLine, const QString &localFirstLine);

// The version text: the first line up to its first "[", spaces removed.
QString versionText(const QString &downloadedFirstLine);

// Why a version text may not be used to build a file name and URL, or an empty
// string when it is safe: no path or URL syntax, no control or white space.
QString unsafeVersionReason(const QString &version);

#endif
