/*
 * Verifies minisign prehashed signatures with libsodium. It parses the trusted keys and the
 * .minisig text, then checks the global signature over the trusted comment and the file name that
 * comment holds, and finally checks the detached Ed25519 signature over the archive's digest.
 * There are three entry points: verifyFileSignature hashes a file on disk, verifyDigestSignature
 * takes a digest computed earlier, and verifyDataSignature hashes bytes held in memory. The
 * comment checks come before the digest is compared, so a wrong key or file name is refused first.
 * Each failure is a translated sentence, and an empty string means success.
 */
#include "rules/signature.h"

#include "rules/archive_hash.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>

#include <sodium.h>

namespace {

// A minisign block starts with two algorithm bytes and an eight-byte key id, followed by the key
// or the signature.
constexpr int algorithmBytes = 2;
constexpr int keyIdBytes = 8;
// minisign caps its comments at 1 KiB (untrusted) and 8 KiB (trusted).
constexpr qint64 maxSignatureFileSize = 16 * 1024;
// Chunk size for hashing a file; each pass reads at most this much into one reused buffer.
constexpr qint64 hashChunkBytes = 64 * 1024;

// Texts are marked with QT_TRANSLATE_NOOP where they are written, so the
// translation tools find them in the context "Update".
QString translated(const char *text)
{
    // Translation happens at run time, in the same "Update" context the markers name.
    return QCoreApplication::translate("Update", text);
}

QString malformed(const char *what)
{
    // The detail is translated too, then set into the general sentence.
    return translated(QT_TRANSLATE_NOOP("Update", "The signature file is malformed (%1)"))
        .arg(translated(what));
}

// Strict base64 (with padding) of exactly expectedBytes bytes.
bool decodeBase64(const QByteArray &text, int expectedBytes, QByteArray *out)
{
    // The buffer is exactly expectedBytes long, so input that would decode to more does not fit
    // and the decode fails.
    QByteArray bin(expectedBytes, '\0');
    size_t binLength = 0;
    const char *end = nullptr;
    // Three conditions must hold: the decode succeeds, every character is consumed (end reaches
    // the text's end), and the output has exactly the expected length. Trailing characters or a
    // short payload are therefore refused.
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(bin.data()), bin.size(), text.constData(),
                          text.size(), nullptr, &binLength, &end, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.constData() + text.size() || binLength != size_t(expectedBytes))
        return false;
    *out = bin;
    return true;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// The file hashed in chunks, so an installer of any size needs little memory.
QString blake2bOfFile(QFile &file, QByteArray *digest)
{
    ArchiveHash hash;
    if (!hash.start())
        return translated(QT_TRANSLATE_NOOP("Update", "The signature library could not be started"));
    QByteArray chunk(int(hashChunkBytes), '\0');
    for (;;) {
        // read returns -1 on an error and 0 at the end of the file.
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            return translated(QT_TRANSLATE_NOOP("Update", "The archive could not be read: %1"))
                .arg(file.errorString());
        if (got == 0)
            break;
        // Only the bytes actually read are added, since the last chunk is usually short.
        hash.add(chunk.constData(), got);
    }
    *digest = hash.finish();
    return QString();
}

QString digestRefusal(const QByteArray &fileDigest, const MinisignPublicKey &key,
                      const MinisignSignature &signature)
{
    // The digest must be the full 64 bytes before it is checked; the Ed25519 signature signs this
    // digest, not the file bytes.
    const bool good = fileDigest.size() == crypto_generichash_BYTES_MAX
        && crypto_sign_verify_detached(bytes(signature.signature), bytes(fileDigest), fileDigest.size(),
                                       bytes(key.key))
            == 0;
    return good ? QString()
                : translated(QT_TRANSLATE_NOOP("Update", "The archive does not match its signature"));
}

// The trusted key the signature names by its id, or null.
const MinisignPublicKey *signingKey(const QList<MinisignPublicKey> &keys, const MinisignSignature &signature)
{
    // parsePublicKeys refuses duplicate ids, so the first match is the only one.
    for (const MinisignPublicKey &key : keys) {
        if (key.keyId == signature.keyId)
            return &key;
    }
    return nullptr;
}

// Everything but the file: a trusted key, the signed trusted comment and the
// name in it. key: the key that made the signature, when one of keys did.
QString commentRefusal(const QString &servedFileName, const QList<MinisignPublicKey> &keys,
                       const MinisignSignature &signature, const MinisignPublicKey **key)
{
    *key = signingKey(keys, signature);
    if (!*key)
        return translated(
            QT_TRANSLATE_NOOP("Update", "The signature was made with a key this program does not trust"));
    // The global signature covers the signature bytes followed by the trusted comment, so neither
    // can be swapped without the key.
    const QByteArray signedComment = signature.signature + signature.trustedComment;
    if (crypto_sign_verify_detached(bytes(signature.globalSignature), bytes(signedComment),
                                    signedComment.size(), bytes((*key)->key))
        != 0)
        return translated(QT_TRANSLATE_NOOP("Update", "The trusted comment does not match its signature"));
    // The file name in the comment is consulted only after the comment is proven signed.
    return trustedCommentRefusal(signature.trustedComment, servedFileName);
}

QString readSignatureFile(const QString &signaturePath, const QByteArray &publicKeyLines,
                          QList<MinisignPublicKey> *keys, MinisignSignature *signature)
{
    // The keys are parsed first, so a malformed build key is reported before the signature file is
    // opened.
    QString failure = parsePublicKeys(publicKeyLines, keys);
    if (!failure.isEmpty())
        return failure;
    QFile signatureFile(signaturePath);
    if (!signatureFile.open(QIODevice::ReadOnly))
        return translated(QT_TRANSLATE_NOOP("Update", "The signature file could not be read: %1"))
            .arg(signatureFile.errorString());
    // At most one byte past the cap is read, which keeps memory bounded while letting
    // parseSignatureFile tell that a file is too large.
    return parseSignatureFile(signatureFile.read(maxSignatureFileSize + 1), signature);
}

} // namespace

QString parsePublicKey(const QByteArray &base64Line, MinisignPublicKey *key)
{
    // libsodium has to be initialised before any other call into it.
    if (sodium_init() < 0)
        return translated(QT_TRANSLATE_NOOP("Update", "The signature library could not be started"));
    QByteArray decoded;
    // The expected size is 2 + 8 + 32 = 42 bytes; the "Ed" prefix is the algorithm tag minisign
    // public keys carry.
    if (!decodeBase64(base64Line.trimmed(), algorithmBytes + keyIdBytes + crypto_sign_PUBLICKEYBYTES,
                      &decoded)
        || !decoded.startsWith("Ed"))
        return translated(QT_TRANSLATE_NOOP("Update", "The compiled-in public key is malformed"));
    key->keyId = decoded.mid(algorithmBytes, keyIdBytes);
    key->key = decoded.mid(algorithmBytes + keyIdBytes);
    return QString();
}

QString parsePublicKeys(const QByteArray &keyLines, QList<MinisignPublicKey> *keys)
{
    QList<MinisignPublicKey> parsed;
    // Commas and semicolons become blanks and runs of white space collapse, so "k1,k2; k3" yields
    // three keys; the copy leaves keyLines unchanged.
    for (QByteArray line : QByteArray(keyLines).replace(',', ' ').replace(';', ' ').simplified().split(' ')) {
        if (line.isEmpty())
            continue;
        MinisignPublicKey key;
        const QString failure = parsePublicKey(line, &key);
        if (!failure.isEmpty())
            return failure;
        // A shared id would make the key a signature names ambiguous.
        for (const MinisignPublicKey &earlier : parsed) {
            if (earlier.keyId == key.keyId)
                return translated(QT_TRANSLATE_NOOP("Update", "Two compiled-in public keys share a key id"));
        }
        parsed << key;
    }
    // Input holding only separators yields no key, and it is refused like a malformed one.
    if (parsed.isEmpty())
        return translated(QT_TRANSLATE_NOOP("Update", "The compiled-in public key is malformed"));
    *keys = parsed;
    return QString();
}

QString parseSignatureFile(const QByteArray &text, MinisignSignature *signature)
{
    if (sodium_init() < 0)
        return translated(QT_TRANSLATE_NOOP("Update", "The signature library could not be started"));
    // Callers pass at most cap + 1 bytes, so a larger text means the file went past the cap.
    if (text.size() > maxSignatureFileSize)
        return malformed(QT_TRANSLATE_NOOP("Update", "too large"));
    // A carriage return before each line feed is dropped, so CRLF files parse the same.
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // A final line feed leaves one empty piece; nothing else may follow.
    while (lines.size() > 4 && lines.last().isEmpty())
        lines.removeLast();
    // For "a\nb\nc\nd\n" the split gives five pieces; the trailing empty one is removed and four
    // remain. An empty line in the middle still fails the count.
    if (lines.size() != 4)
        return malformed(QT_TRANSLATE_NOOP("Update", "not four lines"));

    static const QByteArray untrustedPrefix("untrusted comment: ");
    static const QByteArray trustedPrefix("trusted comment: ");
    if (!lines[0].startsWith(untrustedPrefix))
        return malformed(QT_TRANSLATE_NOOP("Update", "no untrusted comment"));
    QByteArray signatureBlock;
    // The signature line decodes to 2 + 8 + 64 = 74 bytes.
    if (!decodeBase64(lines[1], algorithmBytes + keyIdBytes + crypto_sign_BYTES, &signatureBlock))
        return malformed(QT_TRANSLATE_NOOP("Update", "bad signature line"));
    const QByteArray algorithm = signatureBlock.left(algorithmBytes);
    // The algorithm bytes are covered by no signature: accepting the legacy
    // form too would let a relabelled prehashed signature verify a file that
    // merely equals the real archive's hash.
    if (algorithm == "Ed")
        return translated(QT_TRANSLATE_NOOP(
            "Update",
            "The signature uses minisign's legacy algorithm; only prehashed signatures are accepted"));
    // The legacy tag was handled above, so any tag other than "ED" is unknown.
    if (algorithm != "ED")
        return malformed(QT_TRANSLATE_NOOP("Update", "unknown signature algorithm"));
    if (!lines[2].startsWith(trustedPrefix))
        return malformed(QT_TRANSLATE_NOOP("Update", "no trusted comment"));
    QByteArray globalSignature;
    // The global signature line is 64 raw bytes, with no algorithm or key id in front.
    if (!decodeBase64(lines[3], crypto_sign_BYTES, &globalSignature))
        return malformed(QT_TRANSLATE_NOOP("Update", "bad global signature line"));

    // Fields are stored only after every check passes, so signature is left untouched on any
    // failure.
    signature->keyId = signatureBlock.mid(algorithmBytes, keyIdBytes);
    signature->signature = signatureBlock.mid(algorithmBytes + keyIdBytes);
    signature->trustedComment = lines[2].mid(trustedPrefix.size());
    signature->globalSignature = globalSignature;
    return QString();
}

QString trustedCommentRefusal(const QByteArray &trustedComment, const QString &servedFileName)
{
    static const QByteArray filePrefix("file:");
    QByteArray named;
    int fileFields = 0;
    // The comment's fields are split on tabs and every "file:" field is counted, so a comment
    // naming none, or two, is refused.
    for (const QByteArray &field : trustedComment.split('\t')) {
        if (field.startsWith(filePrefix)) {
            named = field.mid(filePrefix.size());
            ++fileFields;
        }
    }
    if (fileFields != 1)
        return translated(QT_TRANSLATE_NOOP("Update", "The signature names no single file"));
    // The name is compared byte for byte with its UTF-8 form, so case and normalisation must match
    // exactly.
    if (named != servedFileName.toUtf8())
        return translated(QT_TRANSLATE_NOOP("Update", "The signature is for %1, not for %2"))
            .arg(QString::fromUtf8(named), servedFileName);
    return QString();
}

QString fileDigest(const QString &filePath, QByteArray *digest)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return translated(QT_TRANSLATE_NOOP("Update", "The archive could not be read: %1"))
            .arg(file.errorString());
    return blake2bOfFile(file, digest);
}

QString signatureRefusal(const QString &filePath, const QString &servedFileName,
                         const QList<MinisignPublicKey> &keys, const MinisignSignature &signature)
{
    // key is set only when commentRefusal succeeds, and it is dereferenced only after that.
    const MinisignPublicKey *key = nullptr;
    const QString refusal = commentRefusal(servedFileName, keys, signature, &key);
    if (!refusal.isEmpty())
        return refusal;
    QByteArray digest;
    const QString failure = fileDigest(filePath, &digest);
    // A read failure is reported in place of a signature refusal.
    return failure.isEmpty() ? digestRefusal(digest, *key, signature) : failure;
}

QString verifyFileSignature(const QString &filePath, const QString &signaturePath,
                            const QByteArray &publicKeyLines, const QString &servedFileName)
{
    QList<MinisignPublicKey> keys;
    MinisignSignature signature;
    const QString failure = readSignatureFile(signaturePath, publicKeyLines, &keys, &signature);
    return failure.isEmpty() ? signatureRefusal(filePath, servedFileName, keys, signature) : failure;
}

QString verifyDigestSignature(const QByteArray &fileDigest, const QString &signaturePath,
                              const QByteArray &publicKeyLines, const QString &servedFileName)
{
    QList<MinisignPublicKey> keys;
    MinisignSignature signature;
    QString failure = readSignatureFile(signaturePath, publicKeyLines, &keys, &signature);
    // key stays null unless both reading and commentRefusal succeed, and digestRefusal runs only
    // in that case.
    const MinisignPublicKey *key = nullptr;
    if (failure.isEmpty())
        failure = commentRefusal(servedFileName, keys, signature, &key);
    return failure.isEmpty() ? digestRefusal(fileDigest, *key, signature) : failure;
}

QString verifyDataSignature(const QByteArray &data, const QByteArray &signatureText,
                            const QList<MinisignPublicKey> &keys, const QString &servedFileName,
                            MinisignSignature *signature)
{
    MinisignSignature parsed;
    QString failure = parseSignatureFile(signatureText, &parsed);
    const MinisignPublicKey *key = nullptr;
    if (failure.isEmpty())
        failure = commentRefusal(servedFileName, keys, parsed, &key);
    if (!failure.isEmpty())
        return failure;
    // The data is in memory, so it is hashed in a single call instead of in chunks.
    ArchiveHash hash;
    if (!hash.start())
        return translated(QT_TRANSLATE_NOOP("Update", "The signature library could not be started"));
    hash.add(data.constData(), data.size());
    const QByteArray digest = hash.finish();
    // The digest is checked with the key that the signature's id selected.
    if (crypto_sign_verify_detached(bytes(parsed.signature), bytes(digest), digest.size(), bytes(key->key))
        != 0)
        return translated(QT_TRANSLATE_NOOP("Update", "%1 does not match its signature")).arg(servedFileName);
    *signature = parsed;
    return QString();
}
