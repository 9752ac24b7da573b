/*
 * Opens a file for reading only when it is a regular file. A Windows version and a POSIX version
 * are chosen at compile time. Both return why the file could not be opened, or an empty string
 * with file left open.
 */
#include "publish/regular_file.h"

#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The one message both versions give for a path that is not a regular file.
QString notRegular(const QString &path)
{
    return QStringLiteral(
               "%1 is not a regular file (a FIFO, a device or a directory); only regular files are "
               "read (remove it)")
        .arg(path);
}

} // namespace

#ifdef Q_OS_WIN
// Opening a named pipe's name here does not wait for a writer.
QString openRegularFile(const QString &path, QFile *file)
{
    // The type is checked by name before opening. A missing path passes this check, and open then
    // reports it.
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile())
        return notRegular(path);
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly))
        return QStringLiteral("%1 could not be read: %2").arg(path, file->errorString());
    return QString();
}
#else
QString openRegularFile(const QString &path, QFile *file)
{
    // O_NONBLOCK makes opening a FIFO that has no writer return at once instead of waiting;
    // O_CLOEXEC keeps the descriptor from child processes such as the archiver.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("%1 could not be read: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status;
    // fstat checks the descriptor that was opened, not the name, so the name cannot be swapped for
    // something else between the check and the read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return notRegular(path);
    }
    // Blocking is switched back on before QFile takes the descriptor, so reads wait for data as
    // usual. With AutoCloseHandle the opened QFile owns the descriptor.
    const int flags = ::fcntl(fd, F_GETFL);
    file->setFileName(path);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QStringLiteral("%1 could not be read").arg(path);
    }
    return QString();
}
#endif
