#include "cache/user_cache.h"
#include "app/user_ownership.h"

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
    if (!info.exists() && !info.isSymLink()) {
        // The parents are the user's (their cache home); only the leaf is made
        // private, before anything is put in it.
        const QString parent = info.absolutePath();
        if (!QDir().mkpath(parent) || !QDir(parent).mkdir(info.fileName())
            || !QFile::setPermissions(path, ownerOnlyDirectory)) {
            qDebug().noquote() << "No cache: could not make" << QDir::toNativeSeparators(path);
            return QString();
        }
    }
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
    return file.exists() && file.isFile() && !file.isSymLink() && ownedByCurrentUser(file)
        && file.size() <= cap;
}

bool isPlainName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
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
    if (!isUsableFile(QFileInfo(path), cap))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The size may have changed since it was looked at.
    const QByteArray bytes = file.read(cap + 1);
    if (bytes.size() > cap || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool write(const QString &name, const QByteArray &bytes, qint64 cap)
{
    const QString dir = directory();
    if (dir.isEmpty() || !isPlainName(name) || bytes.size() > cap)
        return false;
    QSaveFile file(dir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.commit()) {
        qDebug().noquote() << "Could not write the cache file" << name << ":" << file.errorString();
        return false;
    }
    return true;
}

void removeOthers(const QString &prefix, const QString &keep)
{
    const QString dir = directory();
    if (dir.isEmpty())
        return;
    const QStringList names = QDir(dir).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::System);
    for (const QString &name : names) {
        if (name != keep)
            QFile::remove(dir + QLatin1Char('/') + name);
    }
}

} // namespace UserCache
