/*
 * Builds minisign-format prehashed ("ED") signature files. The key signs a BLAKE2b-512 digest, not
 * the file, and a second global signature covers that signature followed by the trusted comment.
 * signFile gets the digest from fileDigest and signs with the default comment, while
 * changelistSignatureFile hashes the bytes in memory and uses a comment derived from a claim. Both
 * paths end in signatureWithComment.
 */
#include "publish/signing.h"

#include "rules/changelist_claim.h"
#include "rules/signature.h"
#include "publish/secret_key.h"

#include <sodium.h>

namespace {

QByteArray detachedSignature(const QByteArray &message, const SecretKey &key)
{
    // Buffer of crypto_sign_BYTES (64); the length out-pointer may be null because a detached
    // signature always has that fixed size.
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char *>(key.secretKey.constData()));
    return signature;
}

} // namespace

QByteArray trustedCommentFor(const QString &servedName, qint64 timestamp)
{
    // For example, timestamp 42 and name "app.zip" give "timestamp:42\tfile:app.zip\thashed", with
    // tab separators.
    return "timestamp:" + QByteArray::number(timestamp) + "\tfile:" + servedName.toUtf8() + "\thashed";
}

QByteArray signatureForDigest(const QByteArray &digest, const QString &servedName, const SecretKey &key,
                              qint64 timestamp)
{
    return signatureWithComment(digest, trustedCommentFor(servedName, timestamp), key);
}

QByteArray signatureWithComment(const QByteArray &digest, const QByteArray &trustedComment,
                                const SecretKey &key)
{
    const QByteArray signature = detachedSignature(digest, key);
    // Signing the raw 64-byte signature followed by the comment bytes ties the trusted comment to
    // that signature, so the comment cannot be changed without invalidating it.
    const QByteArray globalSignature = detachedSignature(signature + trustedComment, key);
    // The second line is the base64 of 74 bytes: "ED", the 8-byte key id and the 64-byte
    // signature; the fourth line is the base64 of the global signature.
    return "untrusted comment: signature from updater-publish secret key\n"
        + (QByteArray("ED") + key.keyId + signature).toBase64() + "\n" + "trusted comment: " + trustedComment
        + "\n" + globalSignature.toBase64() + "\n";
}

QByteArray changelistSignatureFile(const QByteArray &changelist, const ChangelistClaim &claim,
                                   const SecretKey &key)
{
    const QByteArray trustedComment = changelistTrustedComment(claim);
    // An empty trusted comment means the claim could not be written, so no signature is made and
    // the result is empty.
    if (trustedComment.isEmpty())
        return QByteArray();
    // crypto_generichash_BYTES_MAX is 64, so with no key this is BLAKE2b-512, the digest the "ED"
    // form expects.
    QByteArray digest(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()),
                       reinterpret_cast<const unsigned char *>(changelist.constData()),
                       static_cast<unsigned long long>(changelist.size()), nullptr, 0);
    return signatureWithComment(digest, trustedComment, key);
}

QString signFile(const QString &path, const QString &servedName, const SecretKey &key, qint64 timestamp,
                 QByteArray *signatureFile)
{
    QByteArray digest;
    // A digest failure is returned unchanged, and signatureFile is left untouched.
    const QString failure = fileDigest(path, &digest);
    if (!failure.isEmpty())
        return failure;
    *signatureFile = signatureForDigest(digest, servedName, key, timestamp);
    return QString();
}
