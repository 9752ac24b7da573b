/*
 * Holds the download rules that are kept separate from the network code: redirect checks,
 * scrubbing passwords from error text, the kind and size cap of each saved file, and retry delays.
 * It also decides whether a ranged response may extend a partial file. rangeValidator picks the
 * validator, keepsValidator checks it against the server's headers, and rangeAnswer with
 * isAskedRange chooses between appending, restarting, taking the whole body or giving up. The file
 * also holds the strict decimal parsing used elsewhere and the disk-space reserve.
 */
#include "rules/transfer_rules.h"
#include "rules/update_names.h"

#include <QCoreApplication>

RedirectStep nextRedirect(const QUrl &requested, const QUrl &target, int hopsSoFar)
{
    RedirectStep step;
    // A relative Location is resolved against the URL that was requested.
    step.url = requested.resolved(target);
    const QString scheme = step.url.scheme().toLower();
    // The hop limit is checked first, so once maxRedirects hops are spent even a valid target is
    // refused; the scheme check comes next, then the https-to-http downgrade.
    if (hopsSoFar >= maxRedirects)
        step.refusal
            = QCoreApplication::translate("Update", "Too many redirects (more than %1)").arg(maxRedirects);
    else if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        step.refusal = QCoreApplication::translate("Update", "Redirect to a non-HTTP address refused");
    else if (requested.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http"))
        step.refusal = QCoreApplication::translate("Update", "Redirect from https to plain http refused");
    // The resolved URL is returned even when refused, so it can be reported.
    return step;
}

QString withoutPassword(const QString &errorText, const QUrl &url)
{
    QString text = errorText;
    // Without a password there is nothing to hide.
    if (url.password().isEmpty())
        return text;
    // Error text may show the URL either decoded or fully encoded, so both forms are replaced.
    for (const QUrl::FormattingOptions format :
         {QUrl::FormattingOptions(QUrl::PrettyDecoded), QUrl::FormattingOptions(QUrl::FullyEncoded)})
        text.replace(url.toString(format), url.toString(format | QUrl::RemovePassword));
    return text;
}

SavedFileKind savedFileKind(const QString &fileName, const QString &changelistName)
{
    // Exact names are matched before the suffix test, and every remaining name counts as an
    // installer.
    if (fileName == UpdateNames::listingFileName)
        return SavedFileKind::Listing;
    if (fileName == changelistName)
        return SavedFileKind::Changelist;
    if (fileName == changelistName + UpdateNames::signatureSuffix)
        return SavedFileKind::ChangelistSignature;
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
        // A listing may be 16 MiB, a changelist 1 MiB and a signature 16 KiB; installers get -1,
        // which exceedsSizeCap treats as no cap.
        return 16 * 1024 * 1024;
    case SavedFileKind::Changelist:
        return 1024 * 1024;
    case SavedFileKind::Signature:
    case SavedFileKind::ChangelistSignature:
        return 16 * 1024;
    case SavedFileKind::Installer:
        break;
    }
    return -1;
}

bool hasTotalLimit(SavedFileKind kind, const QString &installerBaseName)
{
    return !isInstallerRequest(kind, installerBaseName);
}

bool exceedsSizeCap(qint64 cap, qint64 announced, qint64 received)
{
    // Either the announced length or the bytes received so far may exceed the cap; an unknown
    // announced length (-1) passes that part.
    return cap >= 0 && (announced > cap || received > cap);
}

int continuationDelayMs(int httpStatus, ProgramAbort abort, qint64 bytesInFile, int continuationsSoFar)
{
    // Any status of 300 or more is a real answer from the server and is not retried as a broken
    // transfer.
    const bool answered = httpStatus >= 300;
    // Continuing needs bytes already in the file to continue from.
    if (answered || abort == ProgramAbort::Other || bytesInFile <= 0
        || continuationsSoFar >= maxContinuations)
        return -1;
    // The delays grow by three: 1000, 3000 and 9000 ms for continuations 0, 1 and 2.
    int delay = 1000;
    for (int i = 0; i < continuationsSoFar; ++i)
        delay *= 3;
    return delay;
}

RangeValidator rangeValidator(const QByteArray &etag, const QByteArray &lastModified)
{
    RangeValidator validator;
    const QByteArray tag = etag.trimmed();
    const QByteArray date = lastModified.trimmed();
    // Only a tag that starts and ends with a quote is used, so a weak W/"x" falls back to
    // Last-Modified; with neither header the validator keeps its default.
    if (tag.size() >= 2 && tag.startsWith('"') && tag.endsWith('"')) {
        validator.kind = RangeValidator::Kind::ETag;
        validator.value = tag;
    } else if (!date.isEmpty()) {
        validator.kind = RangeValidator::Kind::LastModified;
        validator.value = date;
    }
    return validator;
}

qint64 plainNumber(const QByteArray &digits)
{
    // Eighteen digits at most keep value * 10 inside qint64, and an empty text is no number.
    if (digits.isEmpty() || digits.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

qint64 canonicalNumber(const QByteArray &digits)
{
    // "0" alone is allowed, while "007" is refused.
    return digits.size() > 1 && digits.startsWith('0') ? -1 : plainNumber(digits);
}

bool parseContentRange(const QByteArray &value, ContentRange *range)
{
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes "))
        return false;
    // "bytes 100-199/1000" leaves the spec "100-199/1000", with the dash at 3 and the slash at 7.
    const QByteArray spec = text.mid(6).trimmed();
    const int dash = spec.indexOf('-');
    const int slash = spec.indexOf('/');
    // A dash at position 0 means no first number, and a slash right after the dash means no last
    // one.
    if (dash <= 0 || slash <= dash + 1)
        return false;
    const auto number = [](const QByteArray &digits, qint64 *out) {
        *out = plainNumber(digits);
        return *out >= 0;
    };
    ContentRange parsed;
    if (!number(spec.left(dash), &parsed.first)
        || !number(spec.mid(dash + 1, slash - dash - 1), &parsed.last))
        return false;
    const QByteArray totalText = spec.mid(slash + 1);
    // A total of "*" (unknown) skips the total checks; otherwise the last byte must lie below the
    // total.
    if (totalText != "*" && (!number(totalText, &parsed.total) || parsed.last >= parsed.total))
        return false;
    if (parsed.first > parsed.last)
        return false;
    *range = parsed;
    return true;
}

bool isAskedRange(const QByteArray &contentRange, qint64 first, qint64 last, qint64 total)
{
    ContentRange range;
    if (!parseContentRange(contentRange, &range) || range.first != first)
        return false;
    // The totals are compared only when both are known.
    if (total >= 0 && range.total >= 0 && range.total != total)
        return false;
    // An explicit last byte must match exactly.
    if (last >= 0)
        return range.last == last;
    // To the end, where the server names one.
    return range.total < 0 || range.last == range.total - 1;
}

bool keepsValidator(const QByteArray &ifRange, const QByteArray &etag, const QByteArray &lastModified)
{
    // When no If-Range was sent there is no validator to keep.
    if (ifRange.isEmpty())
        return true;
    // A quoted value is an ETag and must match exactly; anything else is a date, and a response
    // without Last-Modified is accepted.
    if (ifRange.startsWith('"'))
        return etag.trimmed() == ifRange;
    const QByteArray date = lastModified.trimmed();
    return date.isEmpty() || date == ifRange;
}

bool isWholeBody(qint64 announced, qint64 received)
{
    // An unknown announced length is accepted as whole.
    return announced < 0 || announced == received;
}

RangeAnswer rangeAnswer(int httpStatus, const QByteArray &contentRange, qint64 offset, bool restartSpent)
{
    // A 200 carries the whole file, which replaces the partial one.
    if (httpStatus == 200)
        return RangeAnswer::TakeWhole;
    // Once a restart has been spent, a second reason to restart gives up instead.
    const RangeAnswer startOver = restartSpent ? RangeAnswer::GiveUp : RangeAnswer::Restart;
    if (httpStatus == 416)
        return startOver;
    if (httpStatus != 206)
        return RangeAnswer::GiveUp;
    // Only the rest of the file, to its end, continues it.
    if (!isAskedRange(contentRange, offset, -1, -1))
        return startOver;
    return RangeAnswer::Append;
}

qint64 reservedSpace(qint64 volumeBytes)
{
    // Reserves 5 % of the volume, capped at 512 MiB: 100 GiB reserves 512 MiB and 4 GiB reserves
    // 204.8 MiB. A negative size reserves nothing.
    return qMin<qint64>(512LL * 1024 * 1024, qMax<qint64>(0, volumeBytes) / 20);
}

qint64 writableSpace(qint64 availableBytes, qint64 volumeBytes)
{
    // The result is negative when less is available than the reserve.
    return availableBytes - reservedSpace(volumeBytes);
}
