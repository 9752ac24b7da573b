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
// the listing scan, the version check (a signed build: once the changelist's
// signature has passed), the installer hand-over or the signature check.
enum class SavedFileKind { Listing, Changelist, Installer, Signature, ChangelistSignature };
SavedFileKind savedFileKind(const QString &fileName, const QString &changelistName);

// Whether a request is for the installer the user agreed to (installerBaseName
// set), redirect hops included: only that download shows its progress, not the
// signature fetched after it.
bool isInstallerRequest(SavedFileKind kind, const QString &installerBaseName);

// The most bytes a download of this kind may have, or -1 for no cap. The
// listing, the changelist and the signature are only read, so a larger body is
// none of them; the installer may be any size.
qint64 sizeCapFor(SavedFileKind kind);

// Whether a download runs under the total limit (transferRequestLimitMs): the
// ones nothing on screen shows, so that a server sending a byte now and then
// cannot keep a hidden run alive. The installer has its dialog and Cancel, and
// a slow link must not cut it.
bool hasTotalLimit(SavedFileKind kind, const QString &installerBaseName);

// Whether a body announced (Content-Length, -1 when unknown) or received so
// far is over the cap.
bool exceedsSizeCap(qint64 cap, qint64 announced, qint64 received);

// How a transfer was aborted by the program itself: not at all, by the idle
// limit, or for another reason (size cap, write error, full disk, total limit).
enum class ProgramAbort { None, Stalled, Other };

// Tries of the installer transfer after the first that failed.
constexpr int maxContinuations = 3;

// The wait before the next try of a failed installer transfer (1, 3, then 9 s),
// or -1 when it is not tried again: only a transfer that lost its connection or
// stalled after bytes arrived is, never one the server answered with an error
// or the program stopped for a reason of its own.
int continuationDelayMs(int httpStatus, ProgramAbort abort, qint64 bytesInFile, int continuationsSoFar);

// The validator a continuation sends in If-Range: the strong ETag, else the
// Last-Modified date; none (empty) with a weak ETag and no date, or neither,
// and then the file is fetched again from its start.
struct RangeValidator
{
    enum class Kind { None, ETag, LastModified };
    Kind kind = Kind::None;
    QByteArray value;
};
RangeValidator rangeValidator(const QByteArray &etag, const QByteArray &lastModified);

// What to do with the answer to a request for the bytes from offset on
// ("Range: bytes=offset-"): append its body (206 with a Content-Range that
// starts at offset and runs to the end), take its body as the whole file (200:
// the file changed on the server), ask again from the start without a range
// (416, or a Content-Range that does not fit; once per download, restartSpent),
// or give up (an error status, or the one start-over spent).
enum class RangeAnswer { Append, TakeWhole, Restart, GiveUp };
RangeAnswer rangeAnswer(int httpStatus, const QByteArray &contentRange, qint64 offset, bool restartSpent);

// A number written as decimal digits only, at most 18 of them (no sign, no
// space, no overflow), as the updater's files and headers carry them; -1
// for anything else.
qint64 plainNumber(const QByteArray &digits);

// plainNumber, for a number that is signed over and so may be written one way
// only: no leading zero either; -1 for anything else.
qint64 canonicalNumber(const QByteArray &digits);

// A Content-Range header in the plain form servers send: "bytes first-last/total",
// total "*" (-1) when unknown. False when value is not one (or first > last).
struct ContentRange
{
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = -1;

    qint64 size() const { return last - first + 1; }
};
bool parseContentRange(const QByteArray &value, ContentRange *range);

// Whether a 206 answers the range asked: it starts at first, ends at last
// (-1: at the end of the file, where it names one), and the total it names,
// if any, is total (-1: any).
bool isAskedRange(const QByteArray &contentRange, qint64 first, qint64 last, qint64 total);

// Whether a 206 carries the validator sent in If-Range: the same strong ETag,
// or the same Last-Modified date when the date was sent (a 206 without the
// date is taken, as servers need not repeat it). Anything else holds bytes of
// another file than those already there.
bool keepsValidator(const QByteArray &ifRange, const QByteArray &etag, const QByteArray &lastModified);

// Whether a finished body is whole: as long as announced (Content-Length, -1
// when none was sent).
bool isWholeBody(qint64 announced, qint64 received);

// Free space kept on the download volume: 512 MiB, or 5 % of a volume smaller
// than 10 GiB, so the update never fills the disk the user works on.
qint64 reservedSpace(qint64 volumeBytes);
// Bytes a download may still write to a volume with available bytes free.
qint64 writableSpace(qint64 availableBytes, qint64 volumeBytes);

#endif
