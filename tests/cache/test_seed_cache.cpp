/*
 * Tests how a downloaded archive is kept as the product's seed in the per-user cache and later
 * looked up again. Each test gets a fresh temporary home whose cache directory is set through
 * XDG_CACHE_HOME. The tests write an archive outside the cache and hand it to SeedCache::keepSeed.
 * They then check what SeedCache::usableSeed returns and what is left in the cache directory. The
 * facts text is tested on its own, through a parse and serialize round trip.
 */
#include "cache/seed_cache.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The product's seed in the per-user cache: its facts file, the move in and
// when a kept seed is not used; on real files.
class SeedCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void factsParse_data();
    void factsParse();
    void keptSeedIsMovedAndReplaced();
    void seedNotUsed_data();
    void seedNotUsed();
    void notKeptWithoutPrivateCache();
    void failedMoveLeavesNoSeed();

private:
    QString writeArchive(const QByteArray &bytes);
    std::unique_ptr<QTemporaryDir> home;
};

namespace {

const QString stem = QStringLiteral("Kelvantir_Installer_Ver_");
const QByteArray hex64 = QByteArray(128, 'a');

} // namespace

void SeedCacheTest::init()
{
    // Replacing the pointer deletes the previous test's directory, so no seed or facts file
    // carries over from one test to the next.
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
    // The cache sits under home/cache while archives are written to home itself, so the moved-in
    // seed and its source never share a directory and the cache file counts below see only cache
    // entries.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home->path() + QStringLiteral("/cache")));
}

QString SeedCacheTest::writeArchive(const QByteArray &bytes)
{
    // Every call writes the same archive.zip, overwriting the last one; on an open or short-write
    // failure the empty path returned makes the following keepSeed check fail.
    const QString path = home->filePath(QStringLiteral("archive.zip"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void SeedCacheTest::factsParse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The length column holds the parsed length, or -1 where parseSeedFacts must refuse the bytes.
    QTest::addColumn<qint64>("length"); // -1: refused

    // clang-format off
    QTest::newRow("valid") << "length 12\nblake2b " + hex64 + '\n' << qint64(12);
    QTest::newRow("empty archive") << "length 0\nblake2b " + hex64 + '\n' << qint64(0);
    QTest::newRow("no final newline") << "length 12\nblake2b " + hex64 << qint64(-1);
    QTest::newRow("line after") << "length 12\nblake2b " + hex64 + "\nmore" << qint64(-1);
    QTest::newRow("signed length") << "length +12\nblake2b " + hex64 + '\n' << qint64(-1);
    QTest::newRow("negative length") << "length -1\nblake2b " + hex64 + '\n' << qint64(-1);
    // 1099511627777 is one TiB (2^40 bytes) plus one, so a length just past a TiB is refused.
    QTest::newRow("over a TiB") << "length 1099511627777\nblake2b " + hex64 + '\n' << qint64(-1);
    // 126 hex digits instead of the 128 in hex64.
    QTest::newRow("short hash") << "length 12\nblake2b " + hex64.left(126) + '\n' << qint64(-1);
    QTest::newRow("upper-case hex") << "length 12\nblake2b " + hex64.toUpper() + '\n' << qint64(-1);
    QTest::newRow("lines swapped") << "blake2b " + hex64 + "\nlength 12\n" << qint64(-1);
    // clang-format on
}

void SeedCacheTest::factsParse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, length);
    const auto facts = SeedCache::parseSeedFacts(bytes);
    // A refused parse maps to -1 so that accepted and refused rows compare in one column.
    QCOMPARE(facts ? facts->length : -1, length);
    if (facts)
        QCOMPARE(SeedCache::serializeSeedFacts(*facts), bytes);
}

void SeedCacheTest::keptSeedIsMovedAndReplaced()
{
    // Two rounds with different lengths: the second keep must fully replace the first seed, not
    // append to it or leave a longer old tail.
    for (const QByteArray &content :
         {QByteArray("first archive"), QByteArray("the second, longer archive")}) {
        const QString archive = writeArchive(content);
        QVERIFY(SeedCache::keepSeed(archive, stem, QByteArray()));
        // Keeping moves the archive: the source path no longer exists afterwards.
        QVERIFY(!QFile::exists(archive));
        const QString seed = SeedCache::usableSeed(stem);
        QVERIFY(!seed.isEmpty());
        QFile file(seed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        // The seed must carry no group or other read bits.
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
    // One seed, its facts, nothing left over.
    QCOMPARE(
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).entryList(QDir::Files).size(),
        2);
}

void SeedCacheTest::seedNotUsed_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("grown") << "grown";
    QTest::newRow("facts removed") << "facts removed";
    QTest::newRow("facts garbled") << "facts garbled";
    QTest::newRow("seed a link") << "seed a link";
}

void SeedCacheTest::seedNotUsed()
{
    QFETCH(QString, damage);
    // "an archive" is 10 bytes, so the kept facts record length 10; each row damages the seed or
    // its facts in one way.
    QVERIFY(SeedCache::keepSeed(writeArchive("an archive"), stem, QByteArray(64, 'x')));
    const QString seed = SeedCache::usableSeed(stem);
    QVERIFY(!seed.isEmpty());
    // The facts file is named after the seed with "-facts" appended.
    const QString facts = seed + QStringLiteral("-facts");
    if (damage == QLatin1String("grown")) {
        QFile file(seed);
        QVERIFY(file.open(QIODevice::Append));
        // One extra byte makes the seed 11 bytes against the recorded 10.
        file.write("!");
    } else if (damage == QLatin1String("facts removed")) {
        QVERIFY(QFile::remove(facts));
    } else if (damage == QLatin1String("facts garbled")) {
        QFile file(facts);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is right but the hash line is missing, so the facts no longer parse.
        file.write("length 10\n");
    } else {
        const QString elsewhere = writeArchive("an archive");
        QVERIFY(QFile::remove(seed));
        // The seed is replaced by a symlink to an identical archive outside the cache; the link
        // itself must make the seed unusable even though its content matches.
        QVERIFY(QFile::link(elsewhere, seed));
    }
    QVERIFY(SeedCache::usableSeed(stem).isEmpty());
}

void SeedCacheTest::notKeptWithoutPrivateCache()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QVERIFY(QDir().mkpath(cache));
    // The cache directory is made writable by others, so keepSeed must refuse to move anything
    // into it.
    QVERIFY(QFile::setPermissions(cache,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::WriteOther | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther));
    const QString archive = writeArchive("an archive");
    QVERIFY(!SeedCache::keepSeed(archive, stem, QByteArray()));
    // A refused keep leaves the archive where it was.
    QVERIFY(QFile::exists(archive));
    QVERIFY(SeedCache::usableSeed(stem).isEmpty());
}

void SeedCacheTest::failedMoveLeavesNoSeed()
{
    QVERIFY(SeedCache::keepSeed(writeArchive("the last archive"), stem, QByteArray()));
    // Gone before it could be moved in: the last seed, its facts gone, must
    // not stay behind holding its room.
    QVERIFY(!SeedCache::keepSeed(home->filePath(QStringLiteral("gone.zip")), stem, QByteArray(64, 'x')));
    // No files at all: the earlier seed and its facts are both removed by the failed keep.
    QCOMPARE(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).entryList(QDir::Files),
             QStringList());
}

QTEST_GUILESS_MAIN(SeedCacheTest)
#include "test_seed_cache.moc"
