/*
 * Makes, writes and reads minisign secret keys with libsodium. The key data is a fixed run of
 * fields whose offsets are the constants below. secretKeyFile writes a comment line and a base64
 * line, with the key optionally encrypted by XOR with an scrypt stream. readSecretKeyFile parses
 * that back, asks for a password only for an encrypted key, and undoes the same XOR before it
 * verifies a BLAKE2b checksum. Buffers holding key material are zeroed with sodium_memzero once
 * used, and SecretKey zeroes its own fields when destroyed.
 */
#include "publish/secret_key.h"

#include <QList>

#include <sodium.h>

namespace {

constexpr int algorithmBytes = 2;
constexpr int keyIdBytes = 8;
constexpr int saltBytes = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
constexpr int checksumBytes = crypto_generichash_BYTES;
constexpr int secretBytes = crypto_sign_SECRETKEYBYTES;
// Offsets in the decoded secret key file.
constexpr int kdfAt = algorithmBytes;
constexpr int checksumAlgorithmAt = kdfAt + algorithmBytes;
constexpr int saltAt = checksumAlgorithmAt + algorithmBytes;
constexpr int opsLimitAt = saltAt + saltBytes;
constexpr int memLimitAt = opsLimitAt + 8;
constexpr int keyIdAt = memLimitAt + 8;
constexpr int secretAt = keyIdAt + keyIdBytes;
constexpr int checksumAt = secretAt + secretBytes;
// Each field follows the last. With libsodium's 32-byte scrypt salt, 32-byte hash and 64-byte
// signing secret key, the salt starts at 6, the key id at 54, the secret key at 62 and the
// checksum at 126, so the data is 158 bytes.
constexpr int fileBytes = checksumAt + checksumBytes;
// The part the scrypt stream encrypts: key id, secret key, checksum.
constexpr int encryptedBytes = fileBytes - keyIdAt;
// A key file asking for more than this is not taken as a minisign key.
constexpr quint64 maxMemLimit = quint64(4) << 30;

const QByteArray signatureAlgorithm("Ed");
const QByteArray scryptAlgorithm("Sc");
// Two zero bytes in the KDF field mark a key that is not encrypted.
const QByteArray noKdf(2, '\0');
const QByteArray checksumAlgorithm("B2");

unsigned char *data(QByteArray &bytes)
{
    return reinterpret_cast<unsigned char *>(bytes.data());
}

const unsigned char *data(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

QByteArray littleEndian64(quint64 value)
{
    QByteArray out(8, '\0');
    // Least significant byte first, so 0x0102 is written as 02 01 followed by six zero bytes.
    for (int i = 0; i < 8; ++i)
        out[i] = char((value >> (8 * i)) & 0xff);
    return out;
}

quint64 fromLittleEndian64(const QByteArray &bytes)
{
    quint64 value = 0;
    // Reads from the last byte to the first so the byte at index 0 ends up least significant,
    // undoing littleEndian64; it expects at least 8 bytes.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(i));
    return value;
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
}

// BLAKE2b-256 over the signature algorithm, key id and secret key.
QByteArray checksum(const QByteArray &keyId, const QByteArray &secretKey)
{
    QByteArray out(checksumBytes, '\0');
    crypto_generichash_state state;
    // Unkeyed, with checksumBytes of output. Writing and reading must feed the same three inputs
    // in the same order.
    crypto_generichash_init(&state, nullptr, 0, checksumBytes);
    crypto_generichash_update(&state, data(signatureAlgorithm), size_t(signatureAlgorithm.size()));
    crypto_generichash_update(&state, data(keyId), size_t(keyId.size()));
    crypto_generichash_update(&state, data(secretKey), size_t(secretKey.size()));
    crypto_generichash_final(&state, data(out), size_t(out.size()));
    return out;
}

// XORs part with the scrypt stream of the password; false when scrypt fails
// (out of memory, limits out of range).
bool applyScryptStream(QByteArray &part, const QByteArray &password, const QByteArray &salt, quint64 opsLimit,
                       quint64 memLimit)
{
    // The stream is as long as the part. XOR with the same stream twice restores the bytes, so
    // this one function both encrypts and decrypts.
    QByteArray stream(part.size(), '\0');
    if (crypto_pwhash_scryptsalsa208sha256(data(stream), size_t(stream.size()), password.constData(),
                                           size_t(password.size()), data(salt), opsLimit, size_t(memLimit))
        != 0) {
        wipe(stream);
        return false;
    }
    for (int i = 0; i < part.size(); ++i)
        part[i] = char(part.at(i) ^ stream.at(i));
    wipe(stream);
    return true;
}

} // namespace

SecretKey::~SecretKey()
{
    wipe(keyId);
    wipe(secretKey);
}

KdfLimits defaultKdfLimits()
{
    return {crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE,
            crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE};
}

void generateSecretKey(SecretKey *key)
{
    // The public key is not kept here; a libsodium signing secret key holds it in its second half.
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    key->secretKey = QByteArray(secretBytes, '\0');
    crypto_sign_keypair(data(publicKey), data(key->secretKey));
    key->keyId = QByteArray(keyIdBytes, '\0');
    randombytes_buf(key->keyId.data(), size_t(key->keyId.size()));
}

QByteArray publicKeyLine(const SecretKey &key)
{
    return (signatureAlgorithm + key.keyId + key.publicKey()).toBase64();
}

QByteArray publicKeyFile(const SecretKey &key)
{
    // minisign names the key by its id read as a little-endian number.
    const QByteArray id = QByteArray::number(fromLittleEndian64(key.keyId), 16).toUpper();
    return "untrusted comment: minisign public key " + id + "\n" + publicKeyLine(key) + "\n";
}

QByteArray secretKeyFile(const SecretKey &key, const QByteArray &password, const KdfLimits &limits)
{
    const bool encrypted = !password.isEmpty();
    // The checksum is taken over the key before encryption and is encrypted along with it, which
    // is how reading detects a wrong password.
    QByteArray part = key.keyId + key.secretKey + checksum(key.keyId, key.secretKey);
    QByteArray salt(saltBytes, '\0');
    QByteArray header;
    if (encrypted) {
        randombytes_buf(salt.data(), size_t(salt.size()));
        // Each encrypted file gets a fresh random salt.
        if (!applyScryptStream(part, password, salt, limits.opsLimit, limits.memLimit)) {
            wipe(part);
            // An empty result is the only sign that scrypt failed.
            return QByteArray();
        }
        header = signatureAlgorithm + scryptAlgorithm + checksumAlgorithm + salt
            + littleEndian64(limits.opsLimit) + littleEndian64(limits.memLimit);
    } else {
        // As minisign writes an unencrypted key: no salt, no limits.
        header = signatureAlgorithm + noKdf + checksumAlgorithm + salt + littleEndian64(0)
            + littleEndian64(0);
    }
    QByteArray binary = header + part;
    const QByteArray comment = encrypted ? "untrusted comment: minisign encrypted secret key\n"
                                         : "untrusted comment: minisign secret key (not encrypted)\n";
    const QByteArray text = comment + binary.toBase64() + "\n";
    wipe(part);
    wipe(binary);
    return text;
}

QString readSecretKeyFile(const QByteArray &text, const std::function<QString(QByteArray *)> &password,
                          SecretKey *key)
{
    const QList<QByteArray> lines = text.split('\n');
    // Only the first two lines are read; anything after the base64 line is ignored.
    if (lines.size() < 2 || !lines.at(0).startsWith("untrusted comment:"))
        return QStringLiteral("not a minisign secret key file (no untrusted comment line)");
    QByteArray base64 = lines.at(1).trimmed();
    // With AbortOnBase64DecodingErrors, invalid base64 decodes to an empty array, which then fails
    // the size check.
    QByteArray binary = QByteArray::fromBase64(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (binary.size() != fileBytes) {
        wipe(binary);
        wipe(base64);
        return QStringLiteral("not a minisign secret key file (%1 bytes of key data, not %2)")
            .arg(binary.size())
            .arg(fileBytes);
    }
    const QByteArray kdf = binary.mid(kdfAt, algorithmBytes);
    // Only the Ed signature algorithm, the B2 checksum, and either scrypt or no KDF are accepted.
    if (binary.left(algorithmBytes) != signatureAlgorithm
        || binary.mid(checksumAlgorithmAt, algorithmBytes) != checksumAlgorithm
        || (kdf != scryptAlgorithm && kdf != noKdf)) {
        wipe(binary);
        wipe(base64);
        return QStringLiteral("unsupported minisign secret key (algorithms %1)")
            .arg(QString::fromLatin1(binary.left(saltAt).toHex()));
    }

    // The header and the key part are split at the key id, then the decoded buffers are wiped
    // because part now holds the only copy.
    const QByteArray header = binary.left(keyIdAt);
    QByteArray part = binary.mid(keyIdAt);
    wipe(binary);
    wipe(base64);
    const bool encrypted = kdf == scryptAlgorithm;
    if (encrypted) {
        const quint64 opsLimit = fromLittleEndian64(header.mid(opsLimitAt, 8));
        const quint64 memLimit = fromLittleEndian64(header.mid(memLimitAt, 8));
        // The memory limit is checked before any password is asked, so a key demanding more than 4
        // GiB is refused without a prompt.
        if (memLimit > maxMemLimit)
            return QStringLiteral("the secret key asks for %1 MiB to decrypt it").arg(memLimit >> 20);
        QByteArray secret;
        // The callback runs only for encrypted keys; it fills secret or returns why it could not.
        const QString failure = password(&secret);
        if (!failure.isEmpty()) {
            wipe(part);
            return failure;
        }
        const bool derived = applyScryptStream(part, secret, header.mid(saltAt, saltBytes), opsLimit,
                                               memLimit);
        wipe(secret);
        if (!derived) {
            wipe(part);
            return QStringLiteral("the key could not be derived from the password (not enough memory?)");
        }
    }
    // For an unencrypted key, part is used as it was read.
    key->keyId = part.left(keyIdBytes);
    key->secretKey = part.mid(keyIdBytes, secretBytes);
    const QByteArray stored = part.mid(keyIdBytes + secretBytes);
    wipe(part);
    // minisign leaves the checksum of an unencrypted key all zero.
    const bool unchecked = !encrypted && stored == QByteArray(checksumBytes, '\0');
    // sodium_memcmp compares in constant time. A wrong password scrambles the whole part, checksum
    // included, so for an encrypted key a mismatch is reported as a wrong password.
    if (!unchecked
        && sodium_memcmp(stored.constData(), checksum(key->keyId, key->secretKey).constData(),
                         size_t(checksumBytes))
            != 0) {
        // The key fields are wiped so a failed read leaves no half-valid key in the caller's
        // object.
        wipe(key->keyId);
        wipe(key->secretKey);
        return encrypted ? QStringLiteral("wrong password for this secret key")
                         : QStringLiteral("the secret key is damaged (its checksum does not match)");
    }
    return QString();
}
