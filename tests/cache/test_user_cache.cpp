/*
 * Tests the per-user cache directory and its files on the real file system. Each test points
 * XDG_CACHE_HOME at a fresh temporary directory, so QStandardPaths::CacheLocation resolves inside
 * it. UserCache::write creates the directory on demand and UserCache::read returns the bytes or
 * std::nullopt; both take a size cap as their last argument. The tests build unsafe setups such as
 * loose modes, links, foreign owners and wrong file types. In each case directory, read and write
 * must refuse, and refusals of individual files must be logged.
 */
#include "cache/user_cache.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

// The per-user cache directory and the rules of its files, on real files.
class UserCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void madeOwnerOnlyAndRoundTrips();
    void refusedDirectory_data();
    void refusedDirectory();
    void unusableFileIsNeitherReadNorWritten_data();
    void unusableFileIsNeitherReadNorWritten();
    void plainNames_data();
    void plainNames();
    void writeReplacesWholeAndKeepsCap();
    void removeOthersKeepsOneAndOtherPrefixes();

private:
    QString cachePath() const;
    std::unique_ptr<QTemporaryDir> home;
};

void UserCacheTest::init()
{
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
    // Here the cache root is the temporary directory itself, so CacheLocation lies directly
    // beneath it.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home->path()));
}

QString UserCacheTest::cachePath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

void UserCacheTest::madeOwnerOnlyAndRoundTrips()
{
    QVERIFY(cachePath().startsWith(home->path()));
    // The cache directory does not exist yet; the first write must create it.
    QVERIFY(!QFileInfo::exists(cachePath()));
    QVERIFY(UserCache::write(QStringLiteral("entry"), "bytes", 10));
    QCOMPARE(UserCache::directory(), cachePath());
#ifdef Q_OS_UNIX
    struct stat dirInfo
    {
    };
    QCOMPARE(::stat(QFile::encodeName(cachePath()).constData(), &dirInfo), 0);
    // The directory created by write must have mode 0700, with no group or other bits at all.
    QCOMPARE(dirInfo.st_mode & 0777, 0700u);
    struct stat fileInfo
    {
    };
    QCOMPARE(::stat(QFile::encodeName(cachePath() + "/entry").constData(), &fileInfo), 0);
    // The entry file must have no group or other permission bits.
    QCOMPARE(fileInfo.st_mode & 077, 0u);
#endif
    QCOMPARE(UserCache::read(QStringLiteral("entry"), 10), std::optional<QByteArray>("bytes"));
    QCOMPARE(UserCache::read(QStringLiteral("missing"), 10), std::nullopt);
}

// A cache place another user could write to, or that is no directory, is not used at all.
void UserCacheTest::refusedDirectory_data()
{
    QTest::addColumn<QString>("setup");
    // clang-format off
    QTest::newRow("group-writable") << "chmod 0770";
    QTest::newRow("other-writable") << "chmod 0777";
    QTest::newRow("a file") << "file";
    QTest::newRow("a link to a private directory") << "link";
    QTest::newRow("another user's") << "chown nobody";
    // clang-format on
}

void UserCacheTest::refusedDirectory()
{
    QFETCH(QString, setup);
    const QString path = cachePath();
    // Only the parent is made, so the cache path itself can be set up as a file, a link or a
    // directory below.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (setup == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (setup == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(home->path() + "/real"));
        QVERIFY(QFile::link(home->path() + "/real", path));
    } else {
        QVERIFY(QDir().mkpath(path));
#ifdef Q_OS_UNIX
        if (setup.startsWith(QLatin1String("chmod")))
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), setup.mid(6).toUInt(nullptr, 8)), 0);
        else if (::geteuid() != 0)
            QSKIP("only root can give a directory to another user");
        else
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
#else
        QSKIP("POSIX ownership and modes");
#endif
    }
    // For every refused setup, directory reports an empty path, and write and read both fail.
    QCOMPARE(UserCache::directory(), QString());
    QVERIFY(!UserCache::write(QStringLiteral("entry"), "bytes", 10));
    QCOMPARE(UserCache::read(QStringLiteral("entry"), 10), std::nullopt);
}

void UserCacheTest::unusableFileIsNeitherReadNorWritten_data()
{
    QTest::addColumn<QString>("setup");
    // clang-format off
    QTest::newRow("over its cap") << "large";
    QTest::newRow("a link to a readable file") << "link";
    QTest::newRow("a directory") << "directory";
    QTest::newRow("another user's") << "chown nobody";
    // clang-format on
}

void UserCacheTest::unusableFileIsNeitherReadNorWritten()
{
    QFETCH(QString, setup);
    const QString dir = UserCache::directory();
    QVERIFY(!dir.isEmpty());
    const QString path = dir + "/entry";
    // A file outside the cache holding "small", used as a copy source or as a link target.
    const QString outside = home->path() + "/outside";
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("small");
    }
    if (setup == QLatin1String("large")) {
        QVERIFY(QFile::copy(outside, path));
        QCOMPARE(UserCache::read(QStringLiteral("entry"), 5), std::optional<QByteArray>("small"));
        // The cap is inclusive: "small" is 5 bytes, so a cap of 5 reads it and a cap of 4 refuses
        // it.
        QCOMPARE(UserCache::read(QStringLiteral("entry"), 4), std::nullopt);
        // The cap case returns early, because the log checks below are for unusable files only.
        return;
    }
    if (setup == QLatin1String("link")) {
        QVERIFY(QFile::link(outside, path));
    } else if (setup == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(path));
    } else {
#ifdef Q_OS_UNIX
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        QVERIFY(QFile::copy(outside, path));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
#else
        QSKIP("POSIX ownership");
#endif
    }
    // Starts capturing debug messages so the refusals below can be checked in the log.
    DebugCapture capture;
    QCOMPARE(UserCache::read(QStringLiteral("entry"), 100), std::nullopt);
    // Nor written through: a planted link's target stays as it was.
    QVERIFY(!UserCache::write(QStringLiteral("entry"), "planted", 100));
    QCOMPARE(readFile(outside), QByteArray("small"));
    // Neither skipped unseen.
    const QString log = capture.messages().join('\n');
    // Both refusals must leave a log message; the message is printed if the check fails.
    QVERIFY2(log.contains("Not reading the cache file") && log.contains("Not writing the cache file"),
             qPrintable(log));
}

void UserCacheTest::plainNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    // clang-format off
    QTest::newRow("kind and hash") << "listing-0a9f" << true;
    QTest::newRow("underscore") << "seed_1" << true;
    // Only ASCII letters, digits, '-' and '_' pass in these rows; empty names, leading dots,
    // either slash, spaces and non-ASCII letters are refused.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("dot file") << ".hidden" << false;
    QTest::newRow("path") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("space") << "a b" << false;
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("caf\xc3\xa9") << false;
    // clang-format on
}

void UserCacheTest::plainNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(UserCache::isPlainName(name), plain);
    if (!plain)
        QVERIFY(!UserCache::write(name, "x", 10));
}

void UserCacheTest::writeReplacesWholeAndKeepsCap()
{
    QVERIFY(UserCache::write(QStringLiteral("entry"), "first version", 100));
    // Over the cap: refused, and the old file stays as it was.
    QVERIFY(!UserCache::write(QStringLiteral("entry"), QByteArray(101, 'x'), 100));
    QCOMPARE(UserCache::read(QStringLiteral("entry"), 100), std::optional<QByteArray>("first version"));
    QVERIFY(UserCache::write(QStringLiteral("entry"), "second", 100));
    QCOMPARE(UserCache::read(QStringLiteral("entry"), 100), std::optional<QByteArray>("second"));
    // Written by rename: no temporary file stays beside it.
    QCOMPARE(QDir(UserCache::directory()).entryList(QDir::Files | QDir::Hidden), QStringList{"entry"});
}

void UserCacheTest::removeOthersKeepsOneAndOtherPrefixes()
{
    for (const char *name : {"listing-a", "listing-b", "changelist-a"})
        QVERIFY(UserCache::write(QString::fromLatin1(name), "x", 10));
    // Removes every file starting with "listing-" except "listing-b"; files with other prefixes
    // stay.
    UserCache::removeOthers(QStringLiteral("listing-"), QStringLiteral("listing-b"));
    // Sorted by name so the comparison does not depend on directory order.
    QCOMPARE(QDir(UserCache::directory()).entryList(QDir::Files, QDir::Name),
             (QStringList{"changelist-a", "listing-b"}));
}

QTEST_GUILESS_MAIN(UserCacheTest)
#include "test_user_cache.moc"
