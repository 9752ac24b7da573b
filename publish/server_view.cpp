/*
 * Shows a local directory the way a web server without directory listings would: the index page
 * stands in for the listing, and files are read by name through openRegularFile. The free
 * functions list which names such a server would serve, which dot-named files lie beside them, and
 * read a single file. Each method returns an empty string on success and fills its out-parameter
 * only then.
 */
#include "publish/server_view.h"

#include "publish/index_page.h"
#include "publish/regular_file.h"
#include "publish/release_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString DirectoryView::listing(QByteArray *body)
{
    // Only a regular file counts as the index page; without one the listing fails with a reason
    // that names the directory.
    if (!QFileInfo(QDir(dir).filePath(indexPageName())).isFile())
        return QStringLiteral("%1 has no %2, so a server without directory listings would serve none")
            .arg(dir, indexPageName());
    return file(indexPageName(), body);
}

QString DirectoryView::file(const QString &name, QByteArray *body)
{
    QFile f;
    const QString failure = openRegularFile(QDir(dir).filePath(name), &f);
    if (!failure.isEmpty())
        return failure;
    *body = f.readAll();
    return QString();
}

QString DirectoryView::localCopy(const QString &name, QString *path)
{
    const QFileInfo info(QDir(dir).filePath(name));
    if (!info.isFile())
        return QStringLiteral("%1 is not in the directory").arg(name);
    *path = info.filePath();
    return QString();
}

QStringList servedFileNames(const QString &dir)
{
    // Without QDir::Hidden, entries the platform treats as hidden are left out; the index page and
    // the release lock are then removed by name.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(indexPageName());
    names.removeAll(ReleaseLock::fileName());
    return names;
}

QStringList hiddenFileNames(const QString &dir)
{
    // Hidden and System are asked for so dot-named entries are listed at all; the loop keeps only
    // the names starting with a dot, except the release lock.
    const QStringList names = QDir(dir).entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList hidden;
    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char('.')) && name != ReleaseLock::fileName())
            hidden << name;
    }
    return hidden;
}

QString readDirectoryFile(const QString &path, QByteArray *bytes)
{
    // The link check comes before the open, so the file a link points to is never read.
    if (QFileInfo(path).isSymLink())
        return QStringLiteral("%1 is a symbolic link; nothing is read through one (remove it)").arg(path);
    QFile file;
    const QString failure = openRegularFile(path, &file);
    if (!failure.isEmpty())
        return failure;
    *bytes = file.readAll();
    return QString();
}
