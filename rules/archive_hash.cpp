/*
 * Keeps an OpenSSL digest context behind a private State, so the header carries no OpenSSL types.
 * start begins BLAKE2b-512, add feeds bytes only while running, and finish yields the digest once
 * and then clears running.
 */
#include "rules/archive_hash.h"

#include <openssl/evp.h>

struct ArchiveHash::State
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

ArchiveHash::ArchiveHash()
    : state(std::make_unique<State>())
{ }

ArchiveHash::~ArchiveHash() = default;

bool ArchiveHash::start()
{
    running = state->context && EVP_DigestInit_ex(state->context, EVP_blake2b512(), nullptr) == 1;
    return running;
}

void ArchiveHash::stop()
{
    running = false;
}

void ArchiveHash::add(const char *data, qint64 size)
{
    if (running && size > 0 && EVP_DigestUpdate(state->context, data, size_t(size)) != 1)
        running = false; // finish then gives no digest, and the signature check refuses
}

QByteArray ArchiveHash::finish()
{
    if (!running)
        return QByteArray();
    running = false;
    // Sized for any OpenSSL digest, then cut to the length the final call reports.
    QByteArray digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state->context, reinterpret_cast<unsigned char *>(digest.data()), &length) != 1)
        return QByteArray();
    digest.resize(int(length));
    return digest;
}
