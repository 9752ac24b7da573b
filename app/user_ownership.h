#ifndef USER_OWNERSHIP_H
#define USER_OWNERSHIP_H

#include <QFileInfo>

// Whether a directory in the download directory is the running user's. On
// POSIX systems the temporary directory is shared by every user (/tmp), so the
// owner and the permissions decide. On Windows each user's temporary directory
// lies in their own profile, open to no other user, so what is in it is theirs.
// Neither follows a link: callers pass directories that are no links.

// Owned by the running user.
bool ownedByCurrentUser(const QFileInfo &directory);

// Owned by the running user and writable by no one else, so that what lies in
// it was put there by the user's own programs.
bool privateToCurrentUser(const QFileInfo &directory);

#endif
