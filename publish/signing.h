#ifndef SIGNING_H
#define SIGNING_H

#include <QByteArray>
#include <QString>

struct ChangelistClaim;
struct SecretKey;

// The trusted comment minisign writes by default for a file served as name.
QByteArray trustedCommentFor(const QString &servedName, qint64 timestamp);

// A prehashed ("ED") minisign signature file for a file whose BLAKE2b-512 is
// digest, its trusted comment naming servedName.
QByteArray signatureForDigest(const QByteArray &digest, const QString &servedName, const SecretKey &key,
                              qint64 timestamp);

// A prehashed signature file for a file whose BLAKE2b-512 is digest, with the
// trusted comment given.
QByteArray signatureWithComment(const QByteArray &digest, const QByteArray &trustedComment,
                                const SecretKey &key);

// The signature of a changelist whose trusted comment states claim; empty
// when the claim cannot be written (changelistTrustedComment).
QByteArray changelistSignatureFile(const QByteArray &changelist, const ChangelistClaim &claim,
                                   const SecretKey &key);

// The same for the file at path. Returns an empty string on success, else why not.
QString signFile(const QString &path, const QString &servedName, const SecretKey &key, qint64 timestamp,
                 QByteArray *signatureFile);

#endif
