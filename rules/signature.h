#ifndef SIGNATURE_H
#define SIGNATURE_H

#include <QByteArray>
#include <QList>
#include <QString>

// minisign public keys and signature files (Ed25519 through libsodium).
// Every function returns an empty string on success, else the reason in words.

struct MinisignPublicKey
{
    QByteArray keyId; // 8 bytes
    QByteArray key;   // 32 bytes
};

// Only the prehashed algorithm ("ED", minisign's default) is accepted: the
// signed message is the BLAKE2b-512 of the file.
struct MinisignSignature
{
    QByteArray keyId;           // 8 bytes
    QByteArray signature;       // 64 bytes
    QByteArray trustedComment;  // the text after "trusted comment: "
    QByteArray globalSignature; // 64 bytes, over signature followed by trustedComment
};

// The base64 line of a minisign .pub file.
QString parsePublicKey(const QByteArray &base64Line, MinisignPublicKey *key);

// A build's trusted keys: one or more base64 lines separated by white space,
// commas or semicolons (the vendor's everyday key and an offline backup, say).
// Refused when empty, when any is malformed, or when two share a key id: the
// id in a signature picks the key.
QString parsePublicKeys(const QByteArray &keyLines, QList<MinisignPublicKey> *keys);

// A .minisig file: untrusted comment, signature, trusted comment, global signature.
QString parseSignatureFile(const QByteArray &text, MinisignSignature *signature);

// The trusted comment must name exactly servedFileName in its "file:" field,
// as minisign writes it ("timestamp:<n>\tfile:<name>[\thashed]").
QString trustedCommentRefusal(const QByteArray &trustedComment, const QString &servedFileName);

// Checks the file at filePath against a parsed signature: a trusted key with
// its key id, the global signature, the file named in the trusted comment,
// then the file itself.
QString signatureRefusal(const QString &filePath, const QString &servedFileName,
                         const QList<MinisignPublicKey> &keys, const MinisignSignature &signature);

// Reads the signature file and the keys (parsePublicKeys), then signatureRefusal.
QString verifyFileSignature(const QString &filePath, const QString &signaturePath,
                            const QByteArray &publicKeyLines, const QString &servedFileName);

// The BLAKE2b-512 of a file, read in chunks: what a prehashed signature signs.
QString fileDigest(const QString &filePath, QByteArray *digest);

// As verifyFileSignature, for a file whose digest was taken as it was written.
QString verifyDigestSignature(const QByteArray &fileDigest, const QString &signaturePath,
                              const QByteArray &publicKeyLines, const QString &servedFileName);

// As verifyFileSignature for a small file held in memory (a changelist), with
// the signature file's text; the parsed signature (its trusted comment) is
// left in signature when it verifies.
QString verifyDataSignature(const QByteArray &data, const QByteArray &signatureText,
                            const QList<MinisignPublicKey> &keys, const QString &servedFileName,
                            MinisignSignature *signature);

#endif
