#ifndef SEED_CACHE_H
#define SEED_CACHE_H

// The product's seed in the per-user cache: the archive of its last install,
// kept so that the next update takes the blocks that did not change from it
// rather than from the server. One seed a product, with a small sidecar
// naming its length and BLAKE2b-512; both follow UserCache's rules, and a
// seed whose length is no longer the sidecar's is not used.

#include <QByteArray>
#include <QString>
#include <optional>

namespace SeedCache {

struct SeedFacts
{
    qint64 length = 0;
    QByteArray hash; // BLAKE2b-512, 64 bytes
};

// "length <decimal>\nblake2b <128 hex digits>\n", nothing else.
QByteArray serializeSeedFacts(const SeedFacts &facts);
std::optional<SeedFacts> parseSeedFacts(const QByteArray &bytes);

// The seed's cache name for the product whose installers are named
// installerStem + version; empty when the stem makes no plain name.
QString seedName(const QString &installerStem);

// Moves archivePath (renamed where the file system allows, else copied and
// removed) into the cache as the product's seed, replacing the last one.
// digest: the archive's BLAKE2b-512 when known, else it is computed. False
// when there is no private cache or the move failed; the archive is then left
// where it was, and the last seed is gone all the same.
bool keepSeed(const QString &archivePath, const QString &installerStem, const QByteArray &digest);

// The path of the product's seed, or empty when there is none to use.
QString usableSeed(const QString &installerStem);

} // namespace SeedCache

#endif
