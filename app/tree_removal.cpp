#include "app/tree_removal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

bool removeTree(const QString &path)
{
    const QFileInfo entry(path);
    // Asked first: isDir() and isFile() answer for a link's target.
    if (entry.isSymLink() || entry.isJunction()) {
        // A link to a directory is a directory entry itself on Windows.
        return QFile::remove(path) || QDir().rmdir(path);
    }
    if (!entry.isDir()) {
        if (QFile::remove(path))
            return true;
        // Windows refuses to remove a read-only file.
        const QFileDevice::Permissions permissions = entry.permissions();
        return !(permissions & QFileDevice::WriteUser)
            && QFile::setPermissions(path, permissions | QFileDevice::WriteUser) && QFile::remove(path);
    }
    bool removed = true;
    QDirIterator contents(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (contents.hasNext()) {
        if (!removeTree(contents.next()))
            removed = false;
    }
    return QDir().rmdir(path) && removed;
}
