/*
 * Tests LastCheck's record of when a product was last checked: store and load on a per-test
 * temporary cache, the exact text parse accepts and format writes, and files load must ignore.
 * parse gives -1 for anything but the exact two-line text, and for every time it accepts, format
 * must give back the same bytes. load treats a symbolic link, an oversized file or a directory as
 * no record, and store replaces only the oversized file.
 */
#include "cache/last_check.h"
#include "cache/user_cache.h"

#include <QtTest>

// When a product was last checked: the record kept, read back as written
// (the same bytes as earlier versions wrote), and one that is not exactly
// that, or not a plain file of its size, taken as none.
class LastCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keptAndReadBack();
    void parse_data();
    void parse();
    void unusableFileIsNone_data();
    void unusableFileIsNone();

private:
    QString recordPath(const QString &product) const;
    // Replaced in init, which deletes the previous test's directory and its records.
    std::unique_ptr<QTemporaryDir> home;
};

const QString product = QStringLiteral("KELVANTIR");

void LastCheckTest::init()
{
    home.reset(new QTemporaryDir);
    QVERIFY(home->isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home->path()));
    // An empty directory would turn recordPath into a path at the filesystem root, such as
    // "/checked-" followed by the name.
    QVERIFY(!UserCache::directory().isEmpty());
}

QString LastCheckTest::recordPath(const QString &name) const
{
    // The path the record is expected at, so tests can read the file or plant one there directly.
    return UserCache::directory() + QStringLiteral("/checked-") + name;
}

void LastCheckTest::keptAndReadBack()
{
    // -1 stands for no record; nothing has been stored yet.
    QCOMPARE(LastCheck::load(product), qint64(-1));
    QVERIFY(LastCheck::store(product, 1765700000));
    QFile kept(recordPath(product));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The exact bytes are checked, not only the parsed time, so the file format cannot drift.
    QCOMPARE(kept.readAll(), QByteArray("updater checked 1\nat 1765700000\n"));
    QCOMPARE(LastCheck::load(product), qint64(1765700000));
    // A second store overwrites the record rather than adding to it.
    QVERIFY(LastCheck::store(product, 1765703600));
    QCOMPARE(LastCheck::load(product), qint64(1765703600));
    // One product's check is not the other's.
    QCOMPARE(LastCheck::load(QStringLiteral("BrindleQuarry")), qint64(-1));
}

// Any departure from the exact text gives -1: no final line feed, CR line endings, a repeated or
// extra field, a sign, a leading zero, or over 18 digits. The time 0 is accepted.
void LastCheckTest::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("at"); // -1: none
    // clang-format off
    QTest::newRow("as written") << QByteArray("updater checked 1\nat 1765700000\n") << qint64(1765700000);
    QTest::newRow("at 0") << QByteArray("updater checked 1\nat 0\n") << qint64(0);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    QTest::newRow("another format") << QByteArray("updater checked 2\nat 5\n") << qint64(-1);
    QTest::newRow("another record") << QByteArray("updater trust 1\nat 5\n") << qint64(-1);
    QTest::newRow("no final line feed") << QByteArray("updater checked 1\nat 5") << qint64(-1);
    QTest::newRow("no time") << QByteArray("updater checked 1\n") << qint64(-1);
    QTest::newRow("time twice") << QByteArray("updater checked 1\nat 5\nat 6\n") << qint64(-1);
    QTest::newRow("another field") << QByteArray("updater checked 1\nat 5\ntold 6\n") << qint64(-1);
    QTest::newRow("negative") << QByteArray("updater checked 1\nat -5\n") << qint64(-1);
    QTest::newRow("leading zero") << QByteArray("updater checked 1\nat 05\n") << qint64(-1);
    // 19 digits are refused even though this value would still fit in a qint64.
    QTest::newRow("past 18 digits") << QByteArray("updater checked 1\nat 1234567890123456789\n") << qint64(-1);
    QTest::newRow("carriage return") << QByteArray("updater checked 1\r\nat 5\r\n") << qint64(-1);
    // clang-format on
}

void LastCheckTest::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, at);
    QCOMPARE(LastCheck::parse(text), at);
    // For accepted rows, format must reproduce the input exactly, so each time has one text.
    if (at >= 0)
        QCOMPARE(LastCheck::format(at), text);
}

void LastCheckTest::unusableFileIsNone_data()
{
    QTest::addColumn<QString>("kind");
    // clang-format off
    QTest::newRow("a link to a good record") << "link";
    QTest::newRow("larger than its cap") << "large";
    QTest::newRow("a directory") << "directory";
    // clang-format on
}

void LastCheckTest::unusableFileIsNone()
{
    QFETCH(QString, kind);
    const QByteArray good("updater checked 1\nat 1765700000\n");
    const QString path = recordPath(product);
    if (kind == QLatin1String("link")) {
        QVERIFY(LastCheck::store(QStringLiteral("BrindleQuarry"), 1765700000));
        // The link points at another product's valid record, so a load that followed links would
        // return a time.
        QVERIFY(QFile::link(recordPath(QStringLiteral("BrindleQuarry")), path));
    } else if (kind == QLatin1String("large")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 256 extra line feeds push the file past its cap while its start is still a valid record.
        QVERIFY(file.write(good + QByteArray(256, '\n')) > 256);
    } else {
        QVERIFY(QDir().mkdir(path));
    }
    QCOMPARE(LastCheck::load(product), qint64(-1));
    // A link or a directory is not written through either; a large file is replaced.
    QCOMPARE(LastCheck::store(product, 1765703600), kind == QLatin1String("large"));
}

QTEST_MAIN(LastCheckTest)
#include "test_last_check.moc"
