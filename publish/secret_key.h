#ifndef SECRET_KEY_H
#define SECRET_KEY_H

#include <QByteArray>
#include <QString>

#include <functional>

// A minisign secret key and its files, in the layout minisign itself reads
// and writes: "Ed", a key derivation ("Sc" scrypt, or none), "B2" (BLAKE2b
// checksum), the scrypt salt and limits, then key id, Ed25519 secret key and
// checksum, those three encrypted with the scrypt stream.
struct SecretKey
{
    QByteArray keyId;     // 8 bytes
    QByteArray secretKey; // 64 bytes: seed, then the public key

    SecretKey() = default;
    SecretKey(const SecretKey &) = delete;
    SecretKey &operator=(const SecretKey &) = delete;
    ~SecretKey(); // wipes both
    QByteArray publicKey() const { return secretKey.mid(32); }
};

// scrypt work factors; minisign's defaults are libsodium's "sensitive" ones.
struct KdfLimits
{
    quint64 opsLimit;
    quint64 memLimit;
};
KdfLimits defaultKdfLimits();

// A fresh random key pair.
void generateSecretKey(SecretKey *key);

// The base64 line of the public key ("Ed", key id, public key), as in .pub files
// and UPDATER_PUBLIC_KEY.
QByteArray publicKeyLine(const SecretKey &key);

// The whole .pub file.
QByteArray publicKeyFile(const SecretKey &key);

// The whole secret key file; an empty password writes it unencrypted.
QByteArray secretKeyFile(const SecretKey &key, const QByteArray &password, const KdfLimits &limits);

// Reads a secret key file. password is asked for only when the file is
// encrypted; it returns an empty string or why no password could be had.
// Returns an empty string on success, else the reason in words.
QString readSecretKeyFile(const QByteArray &text, const std::function<QString(QByteArray *)> &password,
                          SecretKey *key);

#endif
