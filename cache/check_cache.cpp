/*
 * Keeps one server answer per kind as a small text record: a head with the URL and validators, an
 * empty line, then the raw body. store formats and writes the entry, then deletes older entries of
 * its kind. load reads the file within a size cap, parses it strictly and accepts it only for the
 * exact URL asked for. On the request side, conditionalHeaders asks whether a kept body is
 * current, mayKeepAnswer decides whether a 200 may be stored, and answerUse turns a status into
 * what the run does with the answer.
 */
#include "cache/check_cache.h"
#include "cache/user_cache.h"
#include "rules/small_record.h"

#include <QCryptographicHash>
#include <QDebug>

namespace CheckCache {

namespace {

const QByteArray magicLine = "updater check 1";
// Room for the address and the validators before the body.
constexpr qint64 headRoom = 16 * 1024;

// No prefix starts another: each kind removes only its own earlier entries.
QString kindPrefix(SavedFileKind kind)
{
    switch (kind) {
    case SavedFileKind::Listing:
        return QStringLiteral("listing-");
    case SavedFileKind::ChangelistSignature:
        return QStringLiteral("changelistsig-");
    default:
        return QStringLiteral("changelist-");
    }
}

// The limit for the whole file is the body's cap plus room for the head, so a body exactly at its
// cap still fits.
qint64 entryCap(SavedFileKind kind)
{
    return sizeCapFor(kind) + headRoom;
}

QByteArray urlText(const QUrl &url)
{
    // Fully encoded text gives equal bytes for equal URLs, both for the head line and for the hash
    // in the file name.
    return url.toString(QUrl::FullyEncoded).toUtf8();
}

bool isSaneLine(const QByteArray &text)
{
    // Empty text or a CR or LF would break the line-based head.
    return !text.isEmpty() && !text.contains('\n') && !text.contains('\r');
}

} // namespace

bool keeps(SavedFileKind kind)
{
    return kind == SavedFileKind::Listing || kind == SavedFileKind::Changelist
        || kind == SavedFileKind::ChangelistSignature;
}

bool isSaneValidator(const QByteArray &value)
{
    // Control bytes, CR and LF included, fail. Because char may be signed, bytes above 0x7f can be
    // negative and then fail the first test.
    if (value.isEmpty() || value.size() > 1024)
        return false;
    for (const char c : value) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

QList<QPair<QByteArray, QByteArray>> conditionalHeaders(const Validators &validators)
{
    // Only one header is sent: with both validators present, the ETag wins and the date goes
    // unused.
    if (isSaneValidator(validators.etag))
        return {{"If-None-Match", validators.etag}};
    if (isSaneValidator(validators.lastModified))
        return {{"If-Modified-Since", validators.lastModified}};
    return {};
}

bool mayKeepAnswer(int httpStatus, const Validators &validators, const QByteArray &cacheControl)
{
    // A 304 or any other status is never stored, and neither is an answer with nothing to
    // revalidate it by.
    if (httpStatus != 200 || conditionalHeaders(validators).isEmpty())
        return false;
    // Directives are split on commas, trimmed and lowercased, so "public, No-Store" refuses.
    for (const QByteArray &directive : cacheControl.split(',')) {
        if (directive.trimmed().toLower() == "no-store")
            return false;
    }
    return true;
}

AnswerUse answerUse(int httpStatus, bool keptForThisUrl)
{
    // A 304 can only reuse a body kept for this same URL; without one, the answer carries nothing
    // usable.
    if (httpStatus == 304)
        return keptForThisUrl ? AnswerUse::Kept : AnswerUse::Failed;
    // Any status other than 304 yields Body, errors included.
    return AnswerUse::Body;
}

QByteArray formatEntry(const Entry &entry)
{
    const Validators &v = entry.validators;
    const QByteArray url = urlText(entry.url);
    // A password would otherwise be written into the cache file. Half of headRoom caps the URL,
    // leaving room for two 1024-byte validators and the magic line.
    if (conditionalHeaders(v).isEmpty() || !entry.url.isValid() || !entry.url.password().isEmpty()
        || !isSaneLine(url) || url.size() > headRoom / 2)
        return QByteArray();
    SmallRecord::Fields head{{"url", url}};
    if (isSaneValidator(v.etag))
        head.append({"etag", v.etag});
    if (isSaneValidator(v.lastModified))
        head.append({"last-modified", v.lastModified});
    // The body follows the head after an empty line.
    return SmallRecord::format(magicLine, head) + '\n' + entry.body;
}

std::optional<Entry> parseEntry(const QByteArray &text)
{
    // Only the first blank line ends the head, so the body may itself contain blank lines.
    const int headEnd = text.indexOf("\n\n");
    if (headEnd < 0)
        return std::nullopt;
    // headEnd + 1 keeps the head's final newline and leaves out the separating blank line.
    const std::optional<SmallRecord::Fields> head = SmallRecord::parse(text.left(headEnd + 1), magicLine);
    // The URL comes first, followed by one or two validators, so there are two or three fields.
    if (!head || head->size() < 2 || head->size() > 3 || head->first().first != "url")
        return std::nullopt;
    Entry entry;
    entry.url = QUrl::fromEncoded(head->first().second, QUrl::StrictMode);
    if (!entry.url.isValid())
        return std::nullopt;
    // Each validator may appear once; a repeat or an unknown field rejects the whole entry.
    for (const auto &field : head->mid(1)) {
        if (field.first == "etag" && entry.validators.etag.isEmpty())
            entry.validators.etag = field.second;
        else if (field.first == "last-modified" && entry.validators.lastModified.isEmpty())
            entry.validators.lastModified = field.second;
        else
            return std::nullopt;
    }
    // The offset of 2 skips both newlines of the separator.
    entry.body = text.mid(headEnd + 2);
    // Written only in the format, so anything else is not an entry of this program's.
    if (formatEntry(entry) != text)
        return std::nullopt;
    return entry;
}

QString entryName(SavedFileKind kind, const QUrl &url)
{
    // The prefix is followed by 64 hex digits of SHA-256 over the encoded URL.
    return kindPrefix(kind)
        + QString::fromLatin1(QCryptographicHash::hash(urlText(url), QCryptographicHash::Sha256).toHex());
}

std::optional<Entry> load(SavedFileKind kind, const QUrl &url)
{
    if (!keeps(kind))
        return std::nullopt;
    // entryCap bounds what the cache may return for this kind.
    const std::optional<QByteArray> text = UserCache::read(entryName(kind, url), entryCap(kind));
    if (!text)
        return std::nullopt;
    std::optional<Entry> entry = parseEntry(*text);
    // The stored URL must equal the one asked for, and the body on its own must be within its
    // kind's cap, even though the file cap allowed head room.
    if (!entry || entry->url != url || entry->body.size() > sizeCapFor(kind))
        return std::nullopt;
    return entry;
}

bool store(SavedFileKind kind, const QUrl &url, const Validators &validators, const QByteArray &body)
{
    // The body's cap is checked before formatting, so the file cap never has to absorb an
    // oversized body.
    if (!keeps(kind) || body.size() > sizeCapFor(kind))
        return false;
    const QByteArray text = formatEntry({url, validators, body});
    const QString name = entryName(kind, url);
    // Empty text means formatEntry refused the entry, and then nothing is written.
    if (text.isEmpty() || !UserCache::write(name, text, entryCap(kind)))
        return false;
    // One entry per kind: the one an earlier address left is of no more use.
    UserCache::removeOthers(kindPrefix(kind), name);
    return true;
}

void remove(SavedFileKind kind, const QUrl &url)
{
    if (keeps(kind))
        UserCache::remove(entryName(kind, url));
}

} // namespace CheckCache
