#ifndef TRANSFER_RULES_H
#define TRANSFER_RULES_H

#include <QString>
#include <QUrl>

// Redirects followed for one download before it fails.
constexpr int maxRedirects = 20;

// The next hop of a redirect, or why it is refused (empty when followed).
struct RedirectStep
{
    QUrl url;
    QString refusal;
};

// Resolves the target against the requested URL; refuses other schemes than
// http and https, a step down from https to http, and one hop more than
// maxRedirects.
RedirectStep nextRedirect(const QUrl &requested, const QUrl &target, int hopsSoFar);

// The network layer's error texts quote the requested URL in full; this puts
// the URL without its password in their place, so it reaches no status line.
QString withoutPassword(const QString &errorText, const QUrl &url);

// Which step of the procedure a finished download goes to, by its saved name:
// the listing scan, the version check, the installer hand-over or the
// signature check.
enum class SavedFileKind { Listing, Changelist, Installer, Signature };
SavedFileKind savedFileKind(const QString &fileName, const QString &changelistName);

// Whether a request is for the installer the user agreed to (installerBaseName
// set), redirect hops included: only that download shows its progress, not the
// signature fetched after it.
bool isInstallerRequest(SavedFileKind kind, const QString &installerBaseName);

// The most bytes a download of this kind may have, or -1 for no cap. The
// listing and the changelist are only read, so a larger body is no listing or
// changelist; the installer may be any size.
qint64 sizeCapFor(SavedFileKind kind);

// Whether a body announced (Content-Length, -1 when unknown) or received so
// far is over the cap.
bool exceedsSizeCap(qint64 cap, qint64 announced, qint64 received);

#endif
