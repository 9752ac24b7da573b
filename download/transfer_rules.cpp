/*
 * The redirect, password, file-kind and size-cap rules of a download, each answered from its
 * arguments alone, with no state shared between them.
 */
#include "download/transfer_rules.h"
#include "update/update_names.h"

#include <QCoreApplication>

RedirectStep nextRedirect(const QUrl &requested, const QUrl &target, int hopsSoFar)
{
    RedirectStep step;
    step.url = requested.resolved(target);
    const QString scheme = step.url.scheme().toLower();
    // The hop count is checked first, so a hop past the limit is refused whatever its scheme; with
    // maxRedirects 20, hopsSoFar 20 refuses the 21st hop. step.url is set even when refused.
    if (hopsSoFar >= maxRedirects)
        step.refusal
            = QCoreApplication::translate("Update", "Too many redirects (more than %1)").arg(maxRedirects);
    else if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        step.refusal = QCoreApplication::translate("Update", "Redirect to a non-HTTP address refused");
    else if (requested.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http"))
        step.refusal = QCoreApplication::translate("Update", "Redirect from https to plain http refused");
    return step;
}

QString withoutPassword(const QString &errorText, const QUrl &url)
{
    QString text = errorText;
    if (url.password().isEmpty())
        return text;
    // Replaces the URL in both its decoded and its encoded spelling, whichever one the text
    // quotes.
    for (const QUrl::FormattingOptions format :
         {QUrl::FormattingOptions(QUrl::PrettyDecoded), QUrl::FormattingOptions(QUrl::FullyEncoded)})
        text.replace(url.toString(format), url.toString(format | QUrl::RemovePassword));
    return text;
}

SavedFileKind savedFileKind(const QString &fileName, const QString &changelistName)
{
    if (fileName == UpdateNames::listingFileName)
        return SavedFileKind::Listing;
    if (fileName == changelistName)
        return SavedFileKind::Changelist;
    // Exact names are checked before this suffix; any other name counts as an installer.
    if (fileName.endsWith(UpdateNames::savedInstallerSuffix + UpdateNames::signatureSuffix))
        return SavedFileKind::Signature;
    return SavedFileKind::Installer;
}

bool isInstallerRequest(SavedFileKind kind, const QString &installerBaseName)
{
    return kind == SavedFileKind::Installer && !installerBaseName.isEmpty();
}

qint64 sizeCapFor(SavedFileKind kind)
{
    switch (kind) {
    case SavedFileKind::Listing:
        return 16 * 1024 * 1024;
    case SavedFileKind::Changelist:
        return 1024 * 1024;
    case SavedFileKind::Installer:
    case SavedFileKind::Signature:
        break;
    }
    return -1;
}

bool exceedsSizeCap(qint64 cap, qint64 announced, qint64 received)
{
    // A cap of -1 is never exceeded; with the changelist's 1048576 cap, an unknown length (-1) and
    // 1048577 bytes received, this is true.
    return cap >= 0 && (announced > cap || received > cap);
}
