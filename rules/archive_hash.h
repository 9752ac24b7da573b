#ifndef ARCHIVE_HASH_H
#define ARCHIVE_HASH_H

#include <QByteArray>
#include <atomic>
#include <memory>

// BLAKE2b-512, what a minisign prehashed signature signs. The updater feeds it
// the installer archive's bytes as they are written to the file, so a signed
// build checks the signature without reading the archive a second time.
//
// OpenSSL's implementation: on the benchmark machine it takes 1.0 s a GiB
// where libsodium's takes 1.9 s. About as long as the line takes at loopback,
// so the bytes are hashed on a thread of their own (rules/hash_worker.h);
// active may be asked from another thread meanwhile.
class ArchiveHash
{
public:
    ArchiveHash();
    ~ArchiveHash();

    // Starts over: a new request writes the file from its first byte. False
    // when the hash cannot be had (then nothing is added).
    bool start();
    void stop();
    bool active() const { return running; }
    void add(const char *data, qint64 size);
    void add(const QByteArray &bytes) { add(bytes.constData(), bytes.size()); }
    // The digest (64 bytes) of everything added since start, or empty when the
    // hash was not running; stops.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> state;
    std::atomic<bool> running{false};
};

#endif
