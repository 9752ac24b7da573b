#ifndef ARCHIVE_TYPE_H
#define ARCHIVE_TYPE_H

#include <QByteArray>
#include <QString>

// What an installer archive is, told by its first bytes. The archiver is told
// the type outright: left to guess, it hands a server's bytes to whichever of
// its many format readers takes them (a gzip answer is inflated without end).
// Installers are zip or 7z archives; anything else is refused before the
// archiver runs.
enum class ArchiveType { Zip, SevenZip, Other };

// As many bytes as archiveTypeOf looks at.
constexpr int archiveSignatureBytes = 6;

ArchiveType archiveTypeOf(const QByteArray &firstBytes);

// The archiver's switch for the type ("-tzip", "-t7z"); empty for Other.
QString archiverTypeSwitch(ArchiveType type);

// The type of the file at path, read from its first bytes; Other when it
// cannot be read. firstBytes receives what was read, for a refusal to show.
ArchiveType archiveTypeOfFile(const QString &path, QByteArray *firstBytes);

// The bytes as a refusal shows them: hexadecimal pairs, "-" when there are none.
QString firstBytesText(const QByteArray &firstBytes);

#endif
