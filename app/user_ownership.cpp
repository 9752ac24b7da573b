/*
 * On Unix, compares a directory's owner with the effective user id and rejects group or other
 * write bits; on other systems both checks pass.
 */
#include "app/user_ownership.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

bool ownedByCurrentUser(const QFileInfo &directory)
{
#ifdef Q_OS_UNIX
    return directory.ownerId() == ::geteuid();
#else
    Q_UNUSED(directory);
    return true;
#endif
}

bool privateToCurrentUser(const QFileInfo &directory)
{
#ifdef Q_OS_UNIX
    return ownedByCurrentUser(directory)
        && !(directory.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
#else
    Q_UNUSED(directory);
    return true;
#endif
}
