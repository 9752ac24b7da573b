#ifndef REGULAR_FILE_H
#define REGULAR_FILE_H

#include <QFile>
#include <QString>

// Files the tool reads are opened without blocking and taken only when they
// are regular files: a FIFO or a device at a name it reads would otherwise
// hold it, and the directory's lock, in open() or read() for good.

// Opens path (following a link) for reading into file, which must not be open.
// Why not, or an empty string.
QString openRegularFile(const QString &path, QFile *file);

#endif
