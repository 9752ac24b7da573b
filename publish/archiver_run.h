#ifndef ARCHIVER_RUN_H
#define ARCHIVER_RUN_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs the archiver in workingDir with stdin closed, in the C.UTF-8 locale
// (p7zip turns names into bytes in the locale's encoding, so the result is
// the same on every machine), until it ends, an hour passes or a termination
// signal arrives. Why it failed, or an empty string and its output.
QString runArchiverIn(const QString &archiver, const QStringList &arguments, const QString &workingDir,
                      QByteArray *output);

#endif
