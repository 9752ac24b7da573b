#ifndef FIRST_LINE_H
#define FIRST_LINE_H

#include <QString>

// Whether the updater would take the line as a version at all: it begins with
// a decimal digit.
bool beginsLikeAVersion(const QString &firstLine);

#endif
