/*
 * Keeps one running BLAKE2b state per object: start resets it, add feeds bytes only while running,
 * and finish turns the state into a 64-byte digest and stops, so a digest covers exactly the bytes
 * added since the last start.
 */
#include "installer/archive_hash.h"

#include <sodium.h>

struct ArchiveHash::State
{
    crypto_generichash_state hash;
};

ArchiveHash::ArchiveHash() : state(std::make_unique<State>()) {}

ArchiveHash::~ArchiveHash() = default;

void ArchiveHash::start()
{
    // Picks the fastest implementation for this processor (once per process).
    if (sodium_init() < 0)
        return;
    crypto_generichash_init(&state->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    running = true;
}

void ArchiveHash::stop()
{
    running = false;
}

void ArchiveHash::add(const QByteArray &bytes)
{
    if (running)
        crypto_generichash_update(&state->hash, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                  size_t(bytes.size()));
}

QByteArray ArchiveHash::finish()
{
    // Without a start, or after stop or an earlier finish, the digest is empty.
    if (!running)
        return QByteArray();
    running = false;
    QByteArray digest(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_final(&state->hash, reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()));
    return digest;
}
