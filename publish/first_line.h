#ifndef FIRST_LINE_H
#define FIRST_LINE_H

#include <QByteArray>
#include <QString>

// A changelist's first line as the updater reads it: up to the first line
// feed, decoded as UTF-8, without its line end.
QString changelistFirstLine(const QByteArray &changelist);

// Whether the updater would take the line as a version at all: it begins with
// a decimal digit.
bool beginsLikeAVersion(const QString &firstLine);

#endif
