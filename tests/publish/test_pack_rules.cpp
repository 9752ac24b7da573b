#include "publish/archive_check.h"
#include "publish/installer_blocks.h"
#include "publish/pack.h"
#include "publish/pack_plan.h"
#include "publish/reuse_preview.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// How pack lays out an archive for block updates, on the real archiver: the
// same tree gives the same bytes, a change stays near where it is, and what
// release tells the vendor about an update's share.
class PackRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storedAsIs_data();
    void storedAsIs();
    void orderIgnoresLocale();
    void blockSizes_data();
    void blockSizes();
    void solidArchives();
    void previewLines_data();
    void previewLines();
    void sameTreeSameBytes();
    void changeStaysLocal();
    void refusedTrees_data();
    void refusedTrees();

private:
    QString path(const QString &name) const { return dir.filePath(name); }
    QByteArray listing(const QString &archive);
    // Packs tree into archive through the command; its exit code.
    int pack(const QString &tree, const QString &archive);
    void writeTree(const QString &tree, const QByteArray &big);

    QTemporaryDir dir;
    QByteArray systemBytes;
};

static bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void PackRulesTest::initTestCase()
{
    QVERIFY(dir.isValid());
    // Real, compressible bytes: the system's own libraries, in name order.
    const QDir libraries(QStringLiteral("/usr/lib/x86_64-linux-gnu"));
    const QStringList names = libraries.entryList({QStringLiteral("lib*.so.*")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile file(libraries.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            systemBytes += file.readAll();
        if (systemBytes.size() >= 12 * 1024 * 1024)
            break;
    }
    QVERIFY(systemBytes.size() >= 12 * 1024 * 1024);
    systemBytes.truncate(12 * 1024 * 1024);
}

void PackRulesTest::storedAsIs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("sample");
    QTest::addColumn<qint64>("compressed");
    QTest::addColumn<bool>("stored");
    // clang-format off
    QTest::newRow("compresses") << "bin/lib.so" << qint64(1000) << qint64(400) << false;
    QTest::newRow("shrinks by 3 %") << "data.bin" << qint64(1000) << qint64(970) << false;
    QTest::newRow("shrinks by less") << "data.bin" << qint64(1000) << qint64(971) << true;
    QTest::newRow("grows") << "data.bin" << qint64(1000) << qint64(1011) << true;
    QTest::newRow("empty file") << "empty" << qint64(0) << qint64(12) << false;
    QTest::newRow("compressed format by name") << "docs/manual.PDF.gz" << qint64(1000) << qint64(400) << true;
    QTest::newRow("a folder's suffix is not the file's") << "theme.zip/readme" << qint64(1000) << qint64(400) << false;
    QTest::newRow("image") << "icons/a.png" << qint64(1000) << qint64(400) << true;
    // clang-format on
}

void PackRulesTest::storedAsIs()
{
    QFETCH(QString, path);
    QFETCH(qint64, sample);
    QFETCH(qint64, compressed);
    QFETCH(bool, stored);
    QCOMPARE(::storedAsIs({path, sample, compressed}), stored);
}

void PackRulesTest::orderIgnoresLocale()
{
    const std::vector<PackEntry> entries{{QStringLiteral("z.txt"), 100, 10},
                                         {QStringLiteral("\u00e4.txt"), 100, 10},
                                         {QStringLiteral("B/x.txt"), 100, 10},
                                         {QStringLiteral("a.png"), 100, 10},
                                         {QStringLiteral("a.txt"), 100, 10}};
    QLocale::setDefault(QLocale(QLocale::German));
    const PackPlan plan = packPlan(entries);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(plan.compressed, (QStringList{"B/x.txt", "a.txt", "z.txt", "\u00e4.txt"}));
    QCOMPARE(plan.stored, QStringList{"a.png"});
}

void PackRulesTest::blockSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mib"); // 0: refused
    // clang-format off
    QTest::newRow("least") << "1" << 1;
    QTest::newRow("most") << "256" << 256;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("past the most") << "257" << 0;
    QTest::newRow("with a unit") << "16m" << 0;
    QTest::newRow("signed") << "+4" << 0;
    QTest::newRow("empty") << "" << 0;
    // clang-format on
}

void PackRulesTest::blockSizes()
{
    QFETCH(QString, text);
    QFETCH(int, mib);
    int parsed = -1;
    const QString refusal = blockSizeRefusal(text, &parsed);
    QCOMPARE(refusal.isEmpty(), mib != 0);
    if (mib != 0)
        QCOMPARE(parsed, mib);
}

QByteArray PackRulesTest::listing(const QString &archive)
{
    QProcess process;
    process.start(QStringLiteral(PUBLISH_TEST_ARCHIVER), {"l", "-slt", archive});
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

void PackRulesTest::solidArchives()
{
    QVERIFY(writeBytes(path("one.txt"), QByteArray(5000, 'a')));
    QVERIFY(writeBytes(path("two.txt"), QByteArray(5000, 'b')));
    const QStringList members{path("one.txt"), path("two.txt")};
    const QString archiver = QStringLiteral(PUBLISH_TEST_ARCHIVER);
    QCOMPARE(QProcess::execute(archiver, QStringList{"a", "-bd", path("solid.7z")} + members), 0);
    QCOMPARE(QProcess::execute(archiver, QStringList{"a", "-bd", "-ms=off", path("apart.7z")} + members), 0);
    QCOMPARE(QProcess::execute(archiver, QStringList{"a", "-bd", "-tzip", path("z.zip")} + members), 0);
    QVERIFY(isSolid7z(listing(path("solid.7z"))));
    QVERIFY(!isSolid7z(listing(path("apart.7z"))));
    QVERIFY(!isSolid7z(listing(path("z.zip"))));
}

void PackRulesTest::previewLines_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<qint64>("fetched");
    QTest::addColumn<bool>("solid");
    QTest::addColumn<QStringList>("starts");
    const qint64 size = 5557453; // 5.3 MiB
    const QString share = QStringLiteral("An update from 3.1.0 fetches ");
    const QString solidWarning = QStringLiteral("warning: the installer is a solid 7z");
    const QString overHalf = QStringLiteral("warning: updates fetch more than 50 %");
    // clang-format off
    QTest::newRow("first release") << "" << qint64(0) << false << QStringList();
    QTest::newRow("first release, solid") << "" << qint64(0) << true << QStringList{solidWarning};
    QTest::newRow("small share") << "3.1.0" << qint64(421888) << false << QStringList{share + "412 KiB of 5.3 MiB, 7.6 %"};
    QTest::newRow("half") << "3.1.0" << size / 2 << false << QStringList{share};
    QTest::newRow("over half") << "3.1.0" << size / 2 + 6000 << false << QStringList{share, overHalf};
    QTest::newRow("solid, the solid warning only") << "3.1.0" << size << true << QStringList{share + "5.3 MiB of 5.3 MiB, 100.0 %", solidWarning};
    // clang-format on
}

void PackRulesTest::previewLines()
{
    QFETCH(QString, previous);
    QFETCH(qint64, fetched);
    QFETCH(bool, solid);
    QFETCH(QStringList, starts);
    const QStringList lines = reusePreviewLines({previous, fetched, 5557453, solid});
    QCOMPARE(lines.size(), starts.size());
    for (int n = 0; n < lines.size(); ++n)
        QVERIFY2(lines[n].startsWith(starts[n]), qPrintable(lines[n]));
    if (!lines.isEmpty() && lines.last().startsWith(QLatin1String("warning:")))
        QVERIFY(lines.last().contains(QLatin1String("updater-publish pack")));
}

int PackRulesTest::pack(const QString &tree, const QString &archive)
{
    return runPack({"pack", tree, "--out", archive}, QStringLiteral(PUBLISH_TEST_ARCHIVER));
}

// The product, a small folder, a compressed file and a big compressible one.
void PackRulesTest::writeTree(const QString &tree, const QByteArray &big)
{
    QVERIFY(QDir().mkpath(tree + "/data/sub"));
    QVERIFY(writeBytes(tree + "/KELVANTIR.exe", systemBytes.left(300000)));
    QVERIFY(QFile::setPermissions(tree + "/KELVANTIR.exe",
                                  QFile::permissions(tree + "/KELVANTIR.exe") | QFile::ExeOwner));
    QVERIFY(writeBytes(tree + "/data/sub/notes.txt", "notes\n"));
    QVERIFY(writeBytes(tree + "/data/packed.gz", qCompress(systemBytes.mid(300000, 200000))));
    QVERIFY(writeBytes(tree + "/data/big.bin", big));
}

void PackRulesTest::sameTreeSameBytes()
{
    const QString first = path("first"), second = path("second");
    writeTree(first, systemBytes);
    writeTree(second, systemBytes);
    // What differs between machines and checkouts: times, permissions.
    QVERIFY(QFile::setPermissions(second + "/data/sub/notes.txt", QFile::ReadOwner | QFile::WriteOwner));
    QFile notes(second + "/data/sub/notes.txt");
    QVERIFY(notes.open(QIODevice::ReadWrite));
    QVERIFY(notes.setFileTime(QDateTime::fromSecsSinceEpoch(86400), QFileDevice::FileModificationTime));
    notes.close();
    QCOMPARE(pack(first, path("first.7z")), 0);
    QCOMPARE(pack(second, path("second.7z")), 0);
    QFile a(path("first.7z")), b(path("second.7z"));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QVERIFY(a.readAll() == b.readAll());
    const QByteArray technical = listing(path("first.7z"));
    QVERIFY(topLevelFiles(technical).contains(QStringLiteral("KELVANTIR.exe")));
    QVERIFY(!isSolid7z(technical));
    QCOMPARE(archiveRefusal(QStringLiteral(PUBLISH_TEST_ARCHIVER), path("first.7z"), "KELVANTIR.exe"),
             QString());
    // Packed twice into the same name: replaced, not added to.
    QCOMPARE(pack(second, path("first.7z")), 0);
    QCOMPARE(QFileInfo(path("first.7z")).size(), QFileInfo(path("second.7z")).size());
}

void PackRulesTest::changeStaysLocal()
{
    const QString before = path("before"), after = path("after");
    writeTree(before, systemBytes);
    QByteArray changed = systemBytes;
    changed.replace(6 * 1024 * 1024, 4, "\x01\x02\x03\x04");
    writeTree(after, changed);
    QCOMPARE(pack(before, path("before.7z")), 0);
    QCOMPARE(pack(after, path("after.7z")), 0);
    QByteArray index, digest;
    QCOMPARE(installerBlockIndex(path("after.7z"), &index, &digest), QString());
    ReuseFigures figures;
    QCOMPARE(reuseFigures(QStringLiteral(PUBLISH_TEST_ARCHIVER), path("after.7z"), index, path("before.7z"),
                          "3.1.0", &figures),
             QString());
    // The change reaches to the end of its 4 MiB block, not of the 12 MiB
    // file: 18 % of the archive fetched, where one stream to its end is over half.
    QVERIFY2(figures.fetched < figures.installerSize / 4, qPrintable(reusePreviewLines(figures).join('\n')));
    qInfo().noquote() << reusePreviewLines(figures).join('\n');
}

void PackRulesTest::refusedTrees_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("out"); // relative to the tree's directory
    QTest::addColumn<int>("code");
    // clang-format off
    QTest::newRow("symbolic link") << "link" << "out.7z" << 1;
    QTest::newRow("a pattern the archiver would widen") << "a*b" << "out.7z" << 1;
    QTest::newRow("folders and no file") << "" << "out.7z" << 1;
    QTest::newRow("archive inside the tree") << "KELVANTIR.exe" << "tree/sub/out.7z" << 1;
    QTest::newRow("archive's folder missing") << "KELVANTIR.exe" << "missing/out.7z" << 1;
    QTest::newRow("good") << "KELVANTIR.exe" << "out.7z" << 0;
    // clang-format on
}

void PackRulesTest::refusedTrees()
{
    QFETCH(QString, name);
    QFETCH(QString, out);
    QFETCH(int, code);
    QTemporaryDir at;
    const QDir base(at.path());
    QVERIFY(base.mkpath("tree/sub"));
    if (name == QLatin1String("link"))
        QVERIFY(QFile::link(base.filePath("tree/sub"), base.filePath("tree/link")));
    else if (!name.isEmpty())
        QVERIFY(writeBytes(base.filePath("tree/" + name), "bytes"));
    QCOMPARE(pack(base.filePath("tree"), base.filePath(out)), code);
    QCOMPARE(QFileInfo::exists(base.filePath(out)), code == 0);
    // Nothing left beside the archive but the archive.
    QCOMPARE(base.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             code == 0 ? QStringList({"out.7z", "tree"}) : QStringList{"tree"});
}

QTEST_GUILESS_MAIN(PackRulesTest)
#include "test_pack_rules.moc"
