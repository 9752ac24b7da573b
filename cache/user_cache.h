#ifndef USER_CACHE_H
#define USER_CACHE_H

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <optional>

// The program's per-user cache directory and the rules every file in it
// follows: the directory is the user's own (QStandardPaths::CacheLocation,
// made owner-only), a file is written whole by rename, no file is larger than
// its cap, and a file that is not the user's own regular file, or too large,
// is not read. What is kept there only saves transfers: anything may be
// deleted at any time, and a run that cannot use the directory goes on
// without it.
namespace UserCache {

// The directory, made (owner-only) when missing; empty when there is none to
// use: no cache location, or it could not be made, or it is not private.
QString directory();

// Whether dir may hold the cache: an existing directory, no link, owned by
// the user and writable by no one else.
bool isPrivateDirectory(const QFileInfo &dir);

// Whether file may be read as a cache file: an existing regular file, no
// link, the user's own, at most cap bytes.
bool isUsableFile(const QFileInfo &file, qint64 cap);

// Why file may not be read or replaced as a cache file (a link, no regular
// file, another user's, over cap), or empty when it may. cap < 0: any size.
QString refusal(const QFileInfo &file, qint64 cap);

// Names made of ASCII letters, digits, '-' and '_' only, so a name can never
// lead out of the directory or hide as a dot file.
bool isPlainName(const QString &name);

// The bytes of the file name, or nothing when the directory or the file fails
// the rules above, or it cannot be read. A file there that fails them is
// logged with why: a record that is skipped must not be skipped unseen.
std::optional<QByteArray> read(const QString &name, qint64 cap);

// Replaces the file name with bytes, written to a temporary file and renamed
// over it, owner-only; false (nothing changed, logged) when bytes are over
// cap, writing failed, or what is there is a link or not the user's regular
// file: a planted link must not steer the write to its target.
bool write(const QString &name, const QByteArray &bytes, qint64 cap);

// A record kept per product: the file "<prefix><product>", at most cap bytes,
// read and written by the rules above.
struct ProductFile
{
    QString prefix;
    qint64 cap;

    std::optional<QByteArray> read(const QString &product) const;
    bool write(const QString &product, const QByteArray &bytes) const;
};

// Removes the file name (a link itself, never its target).
void remove(const QString &name);

// Removes the files whose names start with prefix, except keep.
void removeOthers(const QString &prefix, const QString &keep);

} // namespace UserCache

#endif
