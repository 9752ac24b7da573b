#ifndef ARCHIVE_CHECK_H
#define ARCHIVE_CHECK_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The files (not folders) at the top level of an archive, from the archiver's
// technical listing ("7z l -slt").
QStringList topLevelFiles(const QByteArray &technicalListing);

// Why the updater could not install this archive, or an empty string: it must
// begin as a zip or 7z archive does, the archiver must test it whole as that type (no password, every
// checksum right) and it must hold productExe at its top level, where the updater starts it from.
QString archiveRefusal(const QString &archiver, const QString &archivePath, const QString &productExe);

#endif
