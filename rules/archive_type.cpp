#include "rules/archive_type.h"

#include <QFile>

namespace {

// A zip archive begins with its first entry's local header; one that holds
// nothing (only the end record) has nothing to install either.
const QByteArray zipSignature("PK\x03\x04", 4);
const QByteArray sevenZipSignature("7z\xBC\xAF\x27\x1C", 6);

} // namespace

ArchiveType archiveTypeOf(const QByteArray &firstBytes)
{
    if (firstBytes.startsWith(zipSignature))
        return ArchiveType::Zip;
    if (firstBytes.startsWith(sevenZipSignature))
        return ArchiveType::SevenZip;
    return ArchiveType::Other;
}

QString archiverTypeSwitch(ArchiveType type)
{
    switch (type) {
    case ArchiveType::Zip:
        return QStringLiteral("-tzip");
    case ArchiveType::SevenZip:
        return QStringLiteral("-t7z");
    case ArchiveType::Other:
        break;
    }
    return QString();
}

ArchiveType archiveTypeOfFile(const QString &path, QByteArray *firstBytes)
{
    QFile file(path);
    *firstBytes = file.open(QIODevice::ReadOnly) ? file.read(archiveSignatureBytes) : QByteArray();
    return archiveTypeOf(*firstBytes);
}

QString firstBytesText(const QByteArray &firstBytes)
{
    return firstBytes.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(firstBytes.toHex(' '));
}
