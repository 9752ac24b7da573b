#include "lock/process_lock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openLockFile(const QByteArray &path)
{
    // Read access is all flock needs, so a lock file cut short by a power cut
    // or made read-only still works.
    return ::open(path.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

} // namespace

ProcessLock::Attempt ProcessLock::tryOnce(bool *retry)
{
    const QByteArray name = QFile::encodeName(filePath);
    fd = openLockFile(name);
    if (fd < 0 && errno == EACCES) {
        // A file of this user's with no read permission (left by hand or by a
        // tool): given back its permission, it can be tried like any other.
        struct stat st;
        if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::chmod(name.constData(), 0600) == 0)
            fd = openLockFile(name);
    }
    if (fd < 0) {
        error = qt_error_string(errno);
        return Attempt::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int flockError = errno;
        close();
        if (flockError == EWOULDBLOCK)
            return Attempt::Held;
        error = qt_error_string(flockError);
        return Attempt::Failed;
    }
    // The holder removes the file before it lets go: a lock taken on the file
    // it removed locks nothing, and the name may by now be someone else's.
    struct stat held;
    struct stat named;
    if (::fstat(fd, &held) != 0 || ::lstat(name.constData(), &named) != 0 || held.st_dev != named.st_dev
        || held.st_ino != named.st_ino) {
        close();
        *retry = true;
        return Attempt::Held;
    }
    return Attempt::Taken;
}

bool ProcessLock::isLocked() const
{
    return fd >= 0;
}

void ProcessLock::unlock()
{
    if (fd < 0)
        return;
    ::unlink(QFile::encodeName(filePath).constData());
    close();
}

void ProcessLock::unlockKeepingFile()
{
    close();
}

void ProcessLock::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
