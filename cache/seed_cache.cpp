/*
 * Keeps an installed archive in the user cache as a seed for the next update, beside a facts
 * record of its length and its ArchiveHash digest. keepSeed first removes any earlier seed, facts
 * and temporary file. It then moves the archive in under a temporary name, limits it to the owner,
 * renames it into place and writes the facts last. usableSeed returns the seed's path only when
 * the facts parse and the file matches their length. Both derive the name from the installer stem.
 */
#include "cache/seed_cache.h"
#include "cache/user_cache.h"
#include "rules/block_index.h"
#include "download/disk_reserve.h"
#include "rules/transfer_rules.h"
#include "rules/archive_hash.h"
#include "rules/small_record.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStorageInfo>

namespace SeedCache {

namespace {

// The facts are two short lines: a length and 128 hex digits.
constexpr qint64 factsCap = 256;
// The digest is 64 bytes, written as 128 hex digits in the facts.
constexpr int hashSize = 64;

QString factsName(const QString &seed)
{
    return seed + QStringLiteral("-facts");
}

// Hashes the whole file in 1 MiB reads. An empty result means the file could not be opened or
// read, or the hash could not start.
QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    ArchiveHash hash;
    if (!hash.start())
        return QByteArray();
    QByteArray buffer(1024 * 1024, '\0');
    qint64 got;
    while ((got = file.read(buffer.data(), buffer.size())) > 0)
        hash.add(buffer.constData(), got);
    // A negative read result discards the partial digest.
    return got < 0 ? QByteArray() : hash.finish();
}

} // namespace

QByteArray serializeSeedFacts(const SeedFacts &facts)
{
    // The field order is fixed, length then blake2b, as parseSeedFacts requires.
    return SmallRecord::format(
        QByteArray(), {{"length", SmallRecord::numberText(facts.length)}, {"blake2b", facts.hash.toHex()}});
}

std::optional<SeedFacts> parseSeedFacts(const QByteArray &bytes)
{
    const std::optional<SmallRecord::Fields> fields = SmallRecord::parse(bytes, QByteArray());
    if (!fields || fields->size() != 2 || fields->at(0).first != "length" || fields->at(1).first != "blake2b")
        return std::nullopt;
    const QByteArray &hex = fields->at(1).second;
    SeedFacts facts;
    facts.length = SmallRecord::numberValue(fields->at(0).second);
    // A negative length fails, as does any character that is not a lowercase hex digit.
    bool ok = facts.length >= 0;
    for (const char c : hex)
        ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    // A length beyond maxIndexedArchiveLength, or a digest that is not 128 hex digits, rejects the
    // record.
    if (!ok || facts.length > maxIndexedArchiveLength || hex.size() != 2 * hashSize)
        return std::nullopt;
    facts.hash = QByteArray::fromHex(hex);
    return facts;
}

QString seedName(const QString &installerStem)
{
    QString stem = installerStem;
    // Trailing underscores are dropped, so the stems "app_" and "app__" both give "seed-app".
    while (stem.endsWith(QLatin1Char('_')))
        stem.chop(1);
    const QString name = QStringLiteral("seed-") + stem;
    // The stem alone must pass isPlainName; otherwise the name is empty and both callers give up.
    return UserCache::isPlainName(stem) ? name : QString();
}

bool keepSeed(const QString &archivePath, const QString &installerStem, const QByteArray &digest)
{
    const QString dir = UserCache::directory();
    const QString name = seedName(installerStem);
    if (dir.isEmpty() || name.isEmpty())
        return false;
    // The length is read before the move, while archivePath still names the file.
    SeedFacts facts{QFileInfo(archivePath).size(),
                    digest.size() == hashSize ? digest : fileDigest(archivePath)};
    // Hashing failed, so nothing is removed or moved.
    if (facts.hash.size() != hashSize)
        return false;
    const QString seed = dir + QLatin1Char('/') + name;
    const QString incoming = seed + QStringLiteral("-new");
    // The facts go first: a seed without its own facts beside it is never
    // used, so the old seed goes with them rather than hold its room for
    // nothing, and its room counts for the new one.
    QFile::remove(dir + QLatin1Char('/') + factsName(name));
    QFile::remove(seed);
    QFile::remove(incoming);
    // Another volume means a copy: it must leave that volume its reserve.
    if (QStorageInfo(QFileInfo(archivePath).absolutePath()).device() != QStorageInfo(dir).device()
        && DiskReserve(incoming).room() < facts.length) {
        qInfo().noquote() << "No seed kept:" << facts.length << "bytes would leave too little free space in"
                          << QDir::toNativeSeparators(dir);
        return false;
    }
    // On success the archive is gone from archivePath; it now lies under the temporary name.
    if (!QFile::rename(archivePath, incoming)) {
        // A copy to another volume that broke off leaves nothing behind.
        QFile::remove(incoming);
        qInfo().noquote() << "No seed kept: could not move" << QDir::toNativeSeparators(archivePath);
        return false;
    }
    // Only the owner may read and write the seed, and this is set before it takes its final name.
    QFile::setPermissions(incoming, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The facts are written only once the seed has its name. If either step fails, the temporary
    // and final seed files are both removed.
    if (!QFile::rename(incoming, seed)
        || !UserCache::write(factsName(name), serializeSeedFacts(facts), factsCap)) {
        QFile::remove(incoming);
        QFile::remove(seed);
        return false;
    }
    qInfo().noquote() << "Kept the installed archive as the seed of the next update:" << facts.length
                      << "bytes";
    return true;
}

QString usableSeed(const QString &installerStem)
{
    const QString dir = UserCache::directory();
    const QString name = seedName(installerStem);
    if (dir.isEmpty() || name.isEmpty())
        return QString();
    const std::optional<QByteArray> bytes = UserCache::read(factsName(name), factsCap);
    const std::optional<SeedFacts> facts = bytes ? parseSeedFacts(*bytes) : std::nullopt;
    const QString seed = dir + QLatin1Char('/') + name;
    const QFileInfo info(seed);
    // The seed must be a usable cache file within the archive size limit and exactly the recorded
    // length; its digest is not checked here.
    if (!facts || !UserCache::isUsableFile(info, maxIndexedArchiveLength) || info.size() != facts->length) {
        // Logs only when a seed file exists but has no fitting facts.
        if (info.exists())
            qInfo().noquote() << "Not using the seed" << name << ": its facts are missing or do not fit it";
        return QString();
    }
    return seed;
}

} // namespace SeedCache
