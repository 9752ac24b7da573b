/*
 * Finds or makes the per-user cache directory and reads and writes named files in it. Every read,
 * write and removal calls directory() again, so the directory's location and privacy are checked
 * on each call. Names must pass isPlainName before they are joined to the path. A file is read or
 * replaced only when refusal() finds nothing against it. Writes go through QSaveFile, so each file
 * is replaced whole. ProductFile only adds a per-product prefix and a fixed cap.
 */
#include "cache/user_cache.h"
#include "app/user_ownership.h"
#include "rules/small_record.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace UserCache {

namespace {

constexpr QFileDevice::Permissions ownerOnlyDirectory = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner;

} // namespace

QString directory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    // A dangling link counts as present, so nothing is created through it; it then fails
    // isPrivateDirectory.
    if (!info.exists() && !info.isSymLink()) {
        // The parents are the user's (their cache home); only the leaf is made
        // private, before anything is put in it.
        const QString parent = info.absolutePath();
        // mkdir, unlike mkpath, fails when the leaf already exists, so a leaf that appears after
        // the check is not adopted without the privacy check.
        if (!QDir().mkpath(parent) || !QDir(parent).mkdir(info.fileName())
            || !QFile::setPermissions(path, ownerOnlyDirectory)) {
            qDebug().noquote() << "No cache: could not make" << QDir::toNativeSeparators(path);
            return QString();
        }
    }
    // An existing directory is checked on every call, not only when it is first made.
    if (!isPrivateDirectory(QFileInfo(path))) {
        qWarning().noquote() << "Not using the cache" << QDir::toNativeSeparators(path)
                             << ": it is not a directory of this user's that only they may write";
        return QString();
    }
    return path;
}

bool isPrivateDirectory(const QFileInfo &dir)
{
    return dir.exists() && dir.isDir() && !dir.isSymLink() && privateToCurrentUser(dir);
}

bool isUsableFile(const QFileInfo &file, qint64 cap)
{
    // A missing file is never usable, whatever refusal says of it.
    return file.exists() && refusal(file, cap).isEmpty();
}

QString refusal(const QFileInfo &file, qint64 cap)
{
    const QString refused = SmallRecord::fileRefusal(file, cap);
    // Ownership is checked only once the shared file checks pass, so their reason is the one
    // reported.
    if (refused.isEmpty() && !ownedByCurrentUser(file))
        return QStringLiteral("it is not this user's");
    return refused;
}

bool isPlainName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        // ASCII only: "trust-app" passes, while "../x", "a.b" and any non-ASCII letter fail.
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'
              || u == '_'))
            return false;
    }
    return true;
}

std::optional<QByteArray> read(const QString &name, qint64 cap)
{
    const QString dir = directory();
    if (dir.isEmpty() || !isPlainName(name))
        return std::nullopt;
    const QString path = dir + QLatin1Char('/') + name;
    const QFileInfo info(path);
    // A dangling link goes on to refusal and is logged, rather than being taken as absent.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    const QString refused = refusal(info, cap);
    if (!refused.isEmpty()) {
        qWarning().noquote() << "Not reading the cache file" << QDir::toNativeSeparators(path) << ":"
                             << refused;
        return std::nullopt;
    }
    // The size may have changed since it was looked at.
    return SmallRecord::readFile(path, cap);
}

bool write(const QString &name, const QByteArray &bytes, qint64 cap)
{
    const QString dir = directory();
    // Checking the size first leaves the disk untouched for oversized input.
    if (dir.isEmpty() || !isPlainName(name) || bytes.size() > cap)
        return false;
    const QString path = dir + QLatin1Char('/') + name;
    const QFileInfo info(path);
    // QSaveFile would write through a link to its target.
    const QString refused = info.exists() || info.isSymLink() ? refusal(info, -1) : QString();
    if (!refused.isEmpty()) {
        qWarning().noquote() << "Not writing the cache file" << QDir::toNativeSeparators(path) << ":"
                             << refused;
        return false;
    }
    QSaveFile file(path);
    // Permissions are set on the temporary file before any byte is written; without commit,
    // QSaveFile discards it and the old file stays.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.commit()) {
        qDebug().noquote() << "Could not write the cache file" << name << ":" << file.errorString();
        return false;
    }
    return true;
}

std::optional<QByteArray> ProductFile::read(const QString &product) const
{
    // The prefix "trust-" with the product "app" gives "trust-app"; a product containing a dot
    // fails isPlainName, so nothing is read.
    return UserCache::read(prefix + product, cap);
}

bool ProductFile::write(const QString &product, const QByteArray &bytes) const
{
    return UserCache::write(prefix + product, bytes, cap);
}

void remove(const QString &name)
{
    const QString dir = directory();
    if (!dir.isEmpty() && isPlainName(name))
        QFile::remove(dir + QLatin1Char('/') + name);
}

void removeOthers(const QString &prefix, const QString &keep)
{
    const QString dir = directory();
    if (dir.isEmpty())
        return;
    // QDir::System lists links, broken ones included, so those are removed too; keep must match a
    // name exactly.
    const QStringList names = QDir(dir).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::System);
    for (const QString &name : names) {
        if (name != keep)
            QFile::remove(dir + QLatin1Char('/') + name);
    }
}

} // namespace UserCache
