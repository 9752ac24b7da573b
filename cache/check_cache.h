#ifndef CHECK_CACHE_H
#define CHECK_CACHE_H

#include "rules/transfer_rules.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <optional>

// The listing, the changelist and the changelist's signature of the last check, kept in the user cache
// (cache/user_cache.h) with the validators the server gave them, so the next
// check asks "has it changed?" instead of fetching both again: one entry per
// kind, for the address the body came from.
//
// An entry's file, named after its kind and a hash of its address:
//
//   updater check 1
//   url http://updates.example.com/files/
//   etag "66a1f0c2-3c1"                          (either line or both)
//   last-modified Wed, 24 Jul 2024 12:00:00 GMT
//   <empty line>
//   the body as the server sent it
namespace CheckCache {

struct Validators
{
    QByteArray etag;
    QByteArray lastModified;
};

struct Entry
{
    QUrl url;
    Validators validators;
    QByteArray body;
};

// Whether downloads of kind are kept: the listing, the changelist and its signature.
bool keeps(SavedFileKind kind);

// Whether a validator can be kept and sent back as it is: 1 to 1024
// characters, all printable ASCII, so no line break ends up in a header.
bool isSaneValidator(const QByteArray &value);

// The headers that ask whether a kept body is still current: If-None-Match
// with its ETag when it has one (a server decides by the ETag first), else
// If-Modified-Since with its date; none without a sane validator.
QList<QPair<QByteArray, QByteArray>> conditionalHeaders(const Validators &validators);

// Whether an answer's body may be kept for the next check: a 200 with at
// least one sane validator, and no "no-store" among its Cache-Control
// directives. Its body must still pass its own checks before it is kept.
bool mayKeepAnswer(int httpStatus, const Validators &validators, const QByteArray &cacheControl);

// What becomes of a listing or changelist answer: its body is the file (2xx),
// the kept body is (304 with an entry for this address), or the request
// failed (304 without one: there is nothing it could mean).
enum class AnswerUse { Body, Kept, Failed };
AnswerUse answerUse(int httpStatus, bool keptForThisUrl);

// The entry's file text and back; the text is empty when the entry cannot be
// written in the format (no sane validator, an address with a password or a
// line break); nothing when text is not exactly in the format.
QByteArray formatEntry(const Entry &entry);
std::optional<Entry> parseEntry(const QByteArray &text);

// The cache file name of the entry of kind for url: the kind, a hyphen, a
// hash of the address, so no server text names a file.
QString entryName(SavedFileKind kind, const QUrl &url);

// The kept entry of kind for exactly url, or nothing.
std::optional<Entry> load(SavedFileKind kind, const QUrl &url);

// Keeps body with its validators as the one entry of kind; false when it is
// not kept (nothing to validate it with, too large, or no cache to write to).
bool store(SavedFileKind kind, const QUrl &url, const Validators &validators, const QByteArray &body);

// Removes the entry of kind for url, if one is kept.
void remove(SavedFileKind kind, const QUrl &url);

} // namespace CheckCache

#endif
