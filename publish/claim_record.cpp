/*
 * Keeps, beside the secret key, a record of the last claim signed for each product and files
 * directory. The record's path comes from an 8-byte BLAKE2b hash (crypto_generichash) of the
 * directory's absolute path. The file repeats that path on its first line, so readClaimRecord
 * returns a record only when the path matches and none when there is no file or the path differs.
 * Writes go through QSaveFile, so a failed write leaves any earlier record in place.
 * noteClaimRecord turns a write failure into a note on stderr, never an error.
 */
#include "publish/claim_record.h"

#include "publish/command_line.h"
#include "publish/server_view.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

namespace {

const QByteArray dirField("dir:");

// canonicalFilePath resolves symbolic links but is empty for a path that does not exist. The
// absolute path then stands in, so a directory not made yet still gets a stable name.
QString absoluteDir(const QString &filesDir)
{
    const QFileInfo info(filesDir);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

QString claimRecordPath(const QString &keyPath, const QString &product, const QString &filesDir)
{
    const QByteArray dir = absoluteDir(filesDir).toUtf8();
    // Sixteen hex digits keep the name short. Two directories that share a hash are told apart by
    // the dir line read back below.
    unsigned char hash[8];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(dir.constData()),
                       size_t(dir.size()), nullptr, 0);
    const QString name = QStringLiteral("%1-%2").arg(
        product, QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(hash), sizeof hash).toHex()));
    return QDir(keyPath + QStringLiteral(".claims")).filePath(name);
}

QString readClaimRecord(const QString &path, const QString &filesDir, std::optional<ChangelistClaim> *record)
{
    record->reset();
    // A dangling symbolic link does not exist yet is still read, so readDirectoryFile reports on
    // it instead of the record being silently absent.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return QString();
    QByteArray text;
    const QString failure = readDirectoryFile(path, &text);
    if (!failure.isEmpty())
        return failure;
    const QList<QByteArray> lines = text.split('\n');
    ChangelistClaim claim;
    // A file too short, or with a bad first or second line, is an error rather than no record, so
    // a damaged record cannot quietly drop the older-signature check.
    if (lines.size() < 2 || !lines.at(0).startsWith(dirField)
        || !parseChangelistClaim(lines.at(1), &claim).isEmpty())
        return QStringLiteral("the record of the last signature %1 is damaged; remove it (the next signature "
                              "makes it again)")
            .arg(path);
    // A record written for another directory gives no record and no error.
    if (QString::fromUtf8(lines.at(0).mid(dirField.size())) == absoluteDir(filesDir))
        *record = claim;
    return QString();
}

QString writeClaimRecord(const QString &path, const QString &filesDir, const ChangelistClaim &claim)
{
    const QString dir = QFileInfo(path).path();
    // Owner-only permissions are set only on a directory made here. An existing directory is left
    // as it is.
    if (!QFileInfo(dir).isDir()
        && (!QDir().mkpath(dir)
            || !QFile::setPermissions(
                dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)))
        return QStringLiteral("%1 could not be made").arg(dir);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
    // The format is "dir:<absolute path>", a newline, the trusted comment and a final newline,
    // which readClaimRecord splits back on '\n'.
    file.write(dirField + absoluteDir(filesDir).toUtf8() + '\n' + changelistTrustedComment(claim) + '\n');
    if (!file.commit())
        return QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
    return QString();
}

void noteClaimRecord(const QString &path, const QString &filesDir, const ChangelistClaim &claim)
{
    const QString failure = writeClaimRecord(path, filesDir, claim);
    if (!failure.isEmpty())
        printError(
            QStringLiteral("note: signed, but the record of this signature is not kept (%1), so an older "
                           "signature put back in its place is not noticed")
                .arg(failure));
}
