#ifndef TREE_REMOVAL_H
#define TREE_REMOVAL_H

#include <QString>

// Removes path and, when it is a directory, everything below it. A link (or a
// Windows junction) is removed itself and never followed, nor are its target's
// permissions changed. What cannot be removed (a file still in use) stays and
// the rest goes; false when something stayed.
bool removeTree(const QString &path);

#endif
