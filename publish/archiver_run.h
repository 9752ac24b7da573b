#ifndef ARCHIVER_RUN_H
#define ARCHIVER_RUN_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs the archiver in workingDir (empty: the current one) with stdin closed,
// so an archive asking for a password fails instead of waiting, in the
// C.UTF-8 locale (p7zip turns names into bytes in the locale's encoding, so
// the result is the same on every machine), until it ends, an hour passes or
// a termination signal arrives. Why it did not run to its end, or an empty
// string, its output and its exit code (-1: it crashed).
QString runArchiverToEnd(const QString &archiver, const QStringList &arguments, const QString &workingDir,
                         QByteArray *output, int *exitCode);

// As runArchiverToEnd, and an exit code other than 0 is a failure whose
// reason holds the archiver's output.
QString runArchiverIn(const QString &archiver, const QStringList &arguments, const QString &workingDir,
                      QByteArray *output);

#endif
