/*
 * Exercises the block update pipeline on generated fixtures: the rolling weak checksum, building,
 * serializing and parsing the block index with its refusals, the search of seed files for the
 * index's blocks, turning the resulting plan into capped byte ranges, and writing the archive from
 * seed slices and fetched bytes. Data passes from a fixture through buildBlockIndex, then
 * BlockMatcher::scan once per numbered seed, to a plan that fetchRanges turns into ranges.
 * BlockAssembly then consumes the plan, ranges, seeds and fetched bytes, and the result is checked
 * against the index's hash. Seeds are real files in one temporary directory, so a seed can be
 * rewritten between scan and assembly.
 */
#include "download/block_assembly.h"
#include "download/block_index.h"
#include "download/block_matcher.h"
#include "download/fetch_ranges.h"
#include "download/rolling_checksum.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>

#include <QtTest>

#include <random>

// The block index, the search of seeds for a new archive's blocks, the ranges
// left to fetch and the archive put together from seeds and fetched bytes.
// Fixtures are written as letters: each capital a distinct block of 4 KiB,
// each small letter a distinct 1000-byte piece, 0 a block of zeros, # one byte.
class BlocksTest : public QObject
{
    Q_OBJECT

private slots:
    void rollingEqualsDirect();
    void indexRoundTrip();
    void readerRefusals_data();
    void readerRefusals();
    void matching_data();
    void matching();
    void matchesAcrossReads();
    void unreadableSeed();
    void falseWeakMatchesBounded();
    void seedFiles();
    void fetchRanges_data();
    void fetchRanges();
    void assembly_data();
    void assembly();
    void assemblyFaults_data();
    void assemblyFaults();

private:
    QString writeSeed(int number, const QByteArray &bytes);

    // One directory for the whole test object; seed files are overwritten by number, not removed
    // between rows.
    QTemporaryDir dir;
};

namespace {

// 4096 bytes, the smallest block size the index accepts, so fixtures stay small.
constexpr quint32 testBlockSize = minBlockSize;

// A fixed generator seed always gives the same bytes, so a letter means the same content in every
// seed and archive.
QByteArray randomBytes(int size, unsigned seed)
{
    std::mt19937 generator(seed);
    QByteArray bytes(size, '\0');
    for (char &byte : bytes)
        byte = char(generator());
    return bytes;
}

QByteArray fixture(const QString &spec)
{
    QByteArray bytes;
    for (const QChar c : spec) {
        const char letter = c.toLatin1();
        // Capitals are seeded with their letter code and small letters with 1000 plus theirs, so
        // no small letter shares a capital's seed (65-90 against 1097-1122).
        if (letter >= 'A' && letter <= 'Z')
            bytes += randomBytes(testBlockSize, unsigned(letter));
        else if (letter >= 'a' && letter <= 'z')
            bytes += randomBytes(1000, 1000 + unsigned(letter));
        else if (letter == '0')
            bytes += QByteArray(testBlockSize, '\0');
        else
            bytes += '#';
    }
    return bytes;
}

// Takes the bytes by value because QBuffer needs a non-const array; a build failure aborts the
// whole test binary through qFatal rather than failing one row.
BlockIndex indexOf(QByteArray bytes, quint32 blockSize = testBlockSize)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    BlockIndex index;
    const QString failure = buildBlockIndex(buffer, blockSize, &index);
    if (!failure.isEmpty())
        qFatal("%s", qPrintable(failure));
    return index;
}

// A digit per block: the seed it comes from, or F when fetched.
QString planText(const std::vector<BlockSource> &plan)
{
    QString text;
    for (const BlockSource &source : plan)
        text += source.fetched() ? QStringLiteral("F") : QString::number(source.seed);
    return text;
}

// "." read from a seed, "F" fetched.
std::vector<BlockSource> planOf(const QString &pattern)
{
    // BlockSource{} is the value fetched() reports true for, matching planText's F; every other
    // character becomes seed 0 at offset 0.
    std::vector<BlockSource> plan;
    for (const QChar c : pattern)
        plan.push_back(c == QLatin1Char('F') ? BlockSource{} : BlockSource{0, 0});
    return plan;
}

// Ranges as begin-end with the end exclusive, so 0-25 covers bytes 0 to 24.
QString rangesText(const QVector<ByteRange> &ranges)
{
    QStringList parts;
    for (const ByteRange &range : ranges)
        parts << QStringLiteral("%1-%2").arg(range.begin).arg(range.end);
    return parts.join(QLatin1Char(','));
}

// Writes a little-endian field at a byte offset of a copy, to forge one header value.
template <typename T> QByteArray withValue(QByteArray bytes, int at, T value)
{
    qToLittleEndian(value, reinterpret_cast<uchar *>(bytes.data()) + at);
    return bytes;
}

// The archive's bytes for the ranges, concatenated in range order, as a server answering them in
// turn would deliver them.
QByteArray fetchedBytes(const QByteArray &archive, const QVector<ByteRange> &ranges)
{
    QByteArray bytes;
    for (const ByteRange &range : ranges)
        bytes += archive.mid(int(range.begin), int(range.size()));
    return bytes;
}

} // namespace

namespace {

// Messages captured while falseWeakMatchesBounded has keepMessage installed; that test clears it
// before use.
QStringList logged;
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logged << message;
}

} // namespace

// Seed files are named by number; writing an existing number truncates and replaces it, which
// assemblyFaults uses to change a seed after its scan.
QString BlocksTest::writeSeed(int number, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("seed%1").arg(number));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void BlocksTest::rollingEqualsDirect()
{
    const QByteArray bytes = randomBytes(9000, 7) + QByteArray(5000, '\xff');
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    // Window sizes of one byte, a partial-block size and a full block, over random bytes followed
    // by a run of 0xff.
    for (const quint32 window : {1u, 1000u, testBlockSize}) {
        RollingChecksum rolling(data, window);
        for (quint32 at = 0;; ++at) {
            QCOMPARE(rolling.value(), weakChecksum(data + at, window));
            // Stops once the window's end reaches the buffer's end: for 14000 bytes and a
            // 4096-byte window, at offset 9904.
            if (at + window == quint32(bytes.size()))
                break;
            // Rolling drops the byte leaving at the front and adds the one entering at the back,
            // and must equal the direct checksum at every offset.
            rolling.roll(data[at], data[at + window]);
        }
    }
}

void BlocksTest::indexRoundTrip()
{
    // 9192 bytes with a partial last block, exactly two blocks, and an empty archive with no
    // blocks at all.
    for (const QString &spec : {QStringLiteral("ABa"), QStringLiteral("AB"), QString()}) {
        const QByteArray archive = fixture(spec);
        const BlockIndex built = indexOf(archive);
        QCOMPARE(built.archiveLength, qint64(archive.size()));
        ArchiveHash hash;
        QVERIFY(hash.start());
        hash.add(archive);
        QCOMPARE(built.archiveHash, hash.finish());
        const QByteArray bytes = serializeBlockIndex(built);
        // The serialized size follows from the count alone: the 88-byte header plus 24 bytes per
        // block, 160 for ABa.
        QCOMPARE(bytes.size(), blockIndexHeaderSize + blockIndexEntrySize * built.blockCount());
        QVERIFY(bytes.size() <= blockIndexSizeCap(archive.size()));
        BlockIndex parsed;
        QCOMPARE(parseBlockIndex(bytes, &parsed), QString());
        QCOMPARE(parsed.blockSize, testBlockSize);
        QCOMPARE(parsed.archiveLength, built.archiveLength);
        QCOMPARE(parsed.archiveHash, built.archiveHash);
        QCOMPARE(parsed.blockCount(), blockCountFor(archive.size(), testBlockSize));
        // Each entry's checksums must be those of its own block, the last one taken at its short
        // length.
        for (int block = 0; block < parsed.blockCount(); ++block) {
            const QByteArray content = archive.mid(int(parsed.blockStart(block)),
                                                   int(parsed.blockLength(block)));
            const auto *data = reinterpret_cast<const uchar *>(content.constData());
            QCOMPARE(parsed.blocks[size_t(block)].weak, weakChecksum(data, quint32(content.size())));
            QVERIFY(parsed.blocks[size_t(block)].strong == strongHash(data, quint32(content.size())));
        }
    }
}

void BlocksTest::readerRefusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // A 9192-byte archive: in 3 blocks, as long as the cap allows; in one, with room to spare.
    const QByteArray good = serializeBlockIndex(indexOf(fixture(QStringLiteral("ABa"))));
    const QByteArray roomy = serializeBlockIndex(indexOf(fixture(QStringLiteral("ABa")), defaultBlockSize));
    QByteArray otherMagic = good;
    // Changes the fourth byte of the leading magic.
    otherMagic[3] = 'X';
    // clang-format off
    QTest::newRow("empty")                     << QByteArray()                                 << "it is 0 bytes, shorter than the 88-byte header";
    QTest::newRow("header cut")                << good.left(87)                                << "shorter than the 88-byte header";
    QTest::newRow("other magic")               << otherMagic                                   << "it does not begin with UPDBLOCK";
    QTest::newRow("newer format")              << withValue<quint32>(good, 8, 2)               << "it is in format version 2, not 1";
    QTest::newRow("block size too small")      << withValue<quint32>(good, 12, 1024)           << "its block size 1024 is outside 4096 to 16777216";
    QTest::newRow("block size too large")      << withValue<quint32>(good, 12, 32 << 20)       << "its block size 33554432 is outside";
    QTest::newRow("length past 1 TiB")         << withValue<quint64>(good, 16, 1ull << 41)     << "larger than 1 TiB";
    QTest::newRow("length above a signed one") << withValue<quint64>(good, 16, ~0ull)          << "larger than 1 TiB";
    // The messages put the cap at a header plus one entry per 4096 bytes of stated length: 88 for
    // a 0-byte archive, 88 + 3 * 24 = 160 for 9192 bytes, so the 160-byte index is too long once
    // its length says 0.
    QTest::newRow("past the cap for length")   << withValue<quint64>(good, 16, 0)              << "it is 160 bytes, more than the 88 an index of a 0-byte archive can be";
    QTest::newRow("a block past the cap")      << good + QByteArray(24, 'x')                   << "it is 184 bytes, more than the 160 an index of a 9192-byte archive can be";
    // roomy is one 65536-byte block, 88 + 24 = 112 bytes, so a trailing byte or a whole extra
    // entry stays under the 160 cap and reaches the later checks.
    QTest::newRow("trailing byte")             << roomy + 'x'                                  << "it ends 1 bytes into a block entry";
    QTest::newRow("a block more")              << roomy + QByteArray(24, 'x')                  << "it lists 2 blocks where a 9192-byte archive in blocks of 65536 has 1";
    QTest::newRow("a block fewer")             << good.chopped(24)                             << "it lists 2 blocks where";
    // A length of 12289 raises the cap to 88 + 4 * 24 = 184, so the 160 bytes pass the cap but
    // hold 3 entries where 4 are needed.
    QTest::newRow("length needs a block more") << withValue<quint64>(good, 16, 3 * 4096 + 1)   << "it lists 3 blocks where a 12289-byte archive in blocks of 4096 has 4";
    // clang-format on
}

void BlocksTest::readerRefusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    BlockIndex index;
    // A block size no parse would produce, so the check below can tell whether a refusal wrote
    // anything.
    index.blockSize = 1;
    const QString failure = parseBlockIndex(bytes, &index);
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    QCOMPARE(index.blockSize, 1u); // left as it was
}

void BlocksTest::matching_data()
{
    QTest::addColumn<QStringList>("seeds");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("plan");
    // clang-format off
    QTest::newRow("identical")                    << QStringList{"ABCDa"}      << "ABCDa"  << "00000";
    QTest::newRow("blocks moved")                 << QStringList{"ABCD"}       << "DCBA"   << "0000";
    QTest::newRow("block inserted")               << QStringList{"ABCD"}       << "ABXCD"  << "00F00";
    // The inserted # starts a block found nowhere, but the next block, C's last byte and D's first
    // 4095, sits at seed offset 3 * 4096 - 1 and is found; the 1-byte last block is E's last byte.
    QTest::newRow("byte inserted: rest shifted")  << QStringList{"ABCDE"}      << "AB#CDE" << "00F000";
    QTest::newRow("block deleted")                << QStringList{"ABCDE"}      << "ABDE"   << "0000";
    QTest::newRow("last partial block changed")   << QStringList{"ABCa"}       << "ABCb"   << "000F";
    QTest::newRow("last partial block moved")     << QStringList{"aABC"}       << "ABCa"   << "0000";
    // ABab ends in a 2000-byte block; the seed holds only a, so it is fetched.
    QTest::newRow("last partial block grown")     << QStringList{"ABa"}        << "ABab"   << "00F";
    QTest::newRow("empty seed")                   << QStringList{""}           << "ABa"    << "FFF";
    // A partial last block is matched at its own length, even in a seed too short for a full
    // block.
    QTest::newRow("seed shorter than a block")    << QStringList{"a"}          << "Aa"     << "F0";
    QTest::newRow("seed longer than the archive") << QStringList{"XABCDY"}     << "BC"     << "00";
    QTest::newRow("archive within one block")     << QStringList{"AbC"}        << "b"      << "0";
    QTest::newRow("empty archive")                << QStringList{"AB"}         << ""       << "";
    // The archive's three zero blocks all come from the seed's single zero block.
    QTest::newRow("equal blocks found at once")   << QStringList{"A0"}         << "00B0A"  << "00F00";
    QTest::newRow("zeros in the seed only")       << QStringList{"0000"}       << "AB"     << "FF";
    // Plan digits name the seed: A and B from seed 0; D, C and a from seed 1.
    QTest::newRow("two seeds")                    << QStringList{"AB", "CDa"}  << "ADCBa"  << "01101";
    // B is in both seeds; the first seed's find stands and the later scan does not replace it.
    QTest::newRow("the first seed first")         << QStringList{"AB", "BC"}   << "BCX"    << "01F";
    QTest::newRow("second seed empty")            << QStringList{"AB", ""}     << "ABC"    << "00F";
    // clang-format on
}

void BlocksTest::matching()
{
    QFETCH(QStringList, seeds);
    QFETCH(QString, archive);
    QFETCH(QString, plan);
    const QByteArray bytes = fixture(archive);
    const BlockIndex index = indexOf(bytes);
    BlockMatcher matcher(index);
    QList<QByteArray> seedBytes;
    for (int number = 0; number < seeds.size(); ++number) {
        seedBytes << fixture(seeds[number]);
        QFile seed(writeSeed(number, seedBytes.last()));
        QVERIFY(seed.open(QIODevice::ReadOnly));
        // Seeds are scanned in order and numbered by their place; a later scan fills only blocks
        // still unfound.
        QCOMPARE(matcher.scan(seed, number), QString());
    }
    QCOMPARE(planText(matcher.plan()), plan);
    // firstUnfound(0) is the first F, or the block count when nothing is fetched: 2 for 00F00.
    const int leading = plan.contains(QLatin1Char('F')) ? int(plan.indexOf(QLatin1Char('F')))
                                                        : index.blockCount();
    QCOMPARE(matcher.firstUnfound(0), leading);
    qint64 reused = 0;
    for (int block = 0; block < index.blockCount(); ++block) {
        const BlockSource &source = matcher.plan()[size_t(block)];
        if (source.fetched())
            continue;
        // A partial last block is compared and counted at its true length, so reused bytes equal
        // the archive's size when nothing is fetched.
        const int length = int(index.blockLength(block));
        QCOMPARE(seedBytes[source.seed].mid(int(source.offset), length),
                 bytes.mid(int(index.blockStart(block)), length));
        reused += length;
    }
    QCOMPARE(matcher.reusedBytes(), reused);
}

// Windows that span two of the seed's reads or end with the first, and the
// seed's very end.
void BlocksTest::matchesAcrossReads()
{
    const int seedSize = 9 * 1024 * 1024 + 3;
    const QByteArray seedBytes = randomBytes(seedSize, 11);
    QFile seed(writeSeed(0, seedBytes));
    // The seed is 9 MiB and 3 bytes; the first offset's window crosses the 8 MiB mark, and the
    // second ends exactly on it.
    for (const qint64 atFirstRead : {8 * 1024 * 1024 - 100, 8 * 1024 * 1024 - 4096}) {
        // Offset 3 is unaligned, and the third block ends 1000 bytes before the seed's end, just
        // before the 1000-byte tail that becomes the archive's partial last block.
        const QList<qint64> offsets{atFirstRead, 3, seedSize - 4096 - 1000};
        QByteArray archive;
        for (qint64 offset : offsets)
            archive += seedBytes.mid(int(offset), testBlockSize);
        archive += seedBytes.right(1000);
        // Reopened each round because a scan reads the seed through, and closed after it.
        QVERIFY(seed.open(QIODevice::ReadOnly));
        const BlockIndex index = indexOf(archive);
        BlockMatcher matcher(index);
        QCOMPARE(matcher.scan(seed, 0), QString());
        seed.close();
        std::vector<BlockSource> expected;
        for (qint64 offset : offsets)
            expected.push_back({0, offset});
        // The tail is found at seedSize - 1000, the seed's very end.
        expected.push_back({0, seedSize - 1000});
        QVERIFY(matcher.plan() == expected);
    }
}

// The seeds by path, as the update scans them aside: numbered by their place,
// one that cannot be opened skipped, and a stop that ends the search.
void BlocksTest::seedFiles()
{
    const QByteArray archive = fixture(QStringLiteral("ABCa"));
    const BlockIndex index = indexOf(archive);
    // The missing path takes number 0 and is skipped without an error; XCA is 1 and BCa is 2.
    const QStringList paths{dir.filePath(QStringLiteral("missing")),
                            writeSeed(0, fixture(QStringLiteral("XCA"))),
                            writeSeed(1, fixture(QStringLiteral("BCa")))};
    std::atomic<bool> stop{false};
    BlockMatcher matcher(index);
    QCOMPARE(scanSeeds(matcher, paths, stop), QString());
    // 1212: A and C from XCA, B and a from BCa; C is in both, and the earlier path keeps it.
    QCOMPARE(planText(matcher.plan()), QStringLiteral("1212"));
    QCOMPARE(matcher.reusedBytes(), qint64(archive.size()));
    QCOMPARE(matcher.firstUnfound(0), index.blockCount());
    // With 2 as the third path's number, block 1, B, is the first planned from it.
    QCOMPARE(matcher.firstFoundIn(0, 2), 1);
    // Starting at the block count finds nothing and returns the block count itself.
    QCOMPARE(matcher.firstFound(4), index.blockCount());
    stop = true;
    BlockMatcher stopped(index);
    // A stop set before the call ends the search with this message, checked on a fresh matcher.
    QCOMPARE(scanSeeds(stopped, paths, stop), QStringLiteral("the search of the seeds was stopped"));
}

// An index whose weak checksums are the seed's own windows but whose strong
// hashes are not: every offset would cost a strong hash. The search gives the
// seed up after a bounded number of them, and a stop ends it at once.
void BlocksTest::falseWeakMatchesBounded()
{
    const QByteArray seedBytes = randomBytes(4 * 1024 * 1024, 21);
    // An index of the seed's first 64 blocks whose checksums are forged below.
    BlockIndex index = indexOf(seedBytes.left(int(testBlockSize) * 64));
    const auto *data = reinterpret_cast<const uchar *>(seedBytes.constData());
    for (int block = 0; block < index.blockCount(); ++block) {
        // Each weak checksum is that of a distinct unaligned seed window at block * 997 + 1, while
        // the 0xEE-filled strong hashes do not agree with any window, as the zero reused bytes
        // confirm.
        index.blocks[size_t(block)].weak = weakChecksum(data + block * 997 + 1, testBlockSize);
        index.blocks[size_t(block)].strong.fill(0xEE);
    }
    QFile seed(writeSeed(0, seedBytes));
    QVERIFY(seed.open(QIODevice::ReadOnly));
    logged.clear();
    // Keeps the previous handler so it can be restored once the flat seed has been scanned.
    const QtMessageHandler before = qInstallMessageHandler(keepMessage);
    BlockMatcher matcher(index);
    QCOMPARE(matcher.scan(seed, 0), QString());
    QCOMPARE(matcher.reusedBytes(), qint64(0));
    // Each block's window is met once: 64 strong hashes, well within the bound.
    QVERIFY(!logged.join(QLatin1Char('\n')).contains(QStringLiteral("given up")));

    // All blocks the same weak checksum, that of a window repeated all over the seed.
    const QByteArray repeated = QByteArray(int(testBlockSize), 'z').repeated(256);
    const quint64 weak = weakChecksum(reinterpret_cast<const uchar *>(repeated.constData()), testBlockSize);
    for (BlockEntry &entry : index.blocks)
        entry.weak = weak;
    QFile flat(writeSeed(1, repeated));
    QVERIFY(flat.open(QIODevice::ReadOnly));
    BlockMatcher bounded(index);
    QCOMPARE(bounded.scan(flat, 0), QString());
    qInstallMessageHandler(before);
    // The log reports giving up at the window one past maxStrongMisses().
    QVERIFY2(logged.join(QLatin1Char('\n'))
                 .contains(QStringLiteral("Seed 0 given up: %1 windows").arg(bounded.maxStrongMisses() + 1)),
             qPrintable(logged.join(QLatin1Char('\n'))));

    // Preset to true, so the scan stops before searching.
    const std::atomic<bool> stop{true};
    // The previous scan read the seed through; rewind it for another.
    QVERIFY(flat.seek(0));
    BlockMatcher stopped(index);
    QCOMPARE(stopped.scan(flat, 0, &stop), QStringLiteral("the search was stopped"));
}

void BlocksTest::unreadableSeed()
{
    const BlockIndex index = indexOf(fixture(QStringLiteral("AB")));
    BlockMatcher matcher(index);
    QFile unopened(dir.filePath(QStringLiteral("unopened")));
    // A device never opened reports that the seed could not be read and leaves every block to
    // fetch.
    QVERIFY(matcher.scan(unopened, 0).startsWith(QStringLiteral("the seed could not be read")));
    QCOMPARE(planText(matcher.plan()), QStringLiteral("FF"));
    QFile seed(writeSeed(1, fixture(QStringLiteral("BA"))));
    QVERIFY(seed.open(QIODevice::ReadOnly));
    // A later seed still scans normally after one has failed.
    QCOMPARE(matcher.scan(seed, 1), QString());
    QCOMPARE(planText(matcher.plan()), QStringLiteral("11"));
    // Everything found: a further seed is not read at all.
    QCOMPARE(matcher.scan(unopened, 2), QString());
}

void BlocksTest::fetchRanges_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("maxRanges");
    QTest::addColumn<QString>("ranges");
    // blocks of 10 bytes
    // clang-format off
    QTest::newRow("nothing fetched")             << "...."         << 40  << 4 << "";
    // Adjacent fetched blocks merge into one range, and the last range ends at the length, 25, not
    // at the block boundary 30.
    QTest::newRow("all, last block partial")     << "FFF"          << 25  << 4 << "0-25";
    QTest::newRow("runs coalesced")              << "FF.F..F"      << 70  << 4 << "0-20,30-40,60-70";
    QTest::newRow("last partial block alone")    << "..F"          << 25  << 4 << "20-25";
    // Over the cap, the smallest gaps between ranges close first: 0-10, 20-30 and 50-60 have gaps
    // of 10 and 20, so the 10 goes.
    QTest::newRow("cap: smallest gap closed")    << "F.F..F"       << 60  << 2 << "0-30,50-60";
    QTest::newRow("cap: equal gaps, first")      << "F.F.F"        << 50  << 2 << "0-30,40-50";
    // Five ranges, 0-10, 40-50, 60-70, 90-100 and 110-120, with gaps 30, 10, 20 and 10; reaching 3
    // closes both gaps of 10.
    QTest::newRow("cap: two gaps apart")         << "F...F.F..F.F" << 120 << 3 << "0-10,40-70,90-120";
    QTest::newRow("cap 1: one range")            << "F.F..F"       << 60  << 1 << "0-60";
    // A cap below 1 behaves as 1: one range from the first fetched byte to the last.
    QTest::newRow("cap 0 taken as 1")            << "F.F"          << 30  << 0 << "0-30";
    // Already within the cap, the ranges stay apart and the blocks between them are not fetched.
    QTest::newRow("at the cap: left as it is")   << "F.F"          << 30  << 2 << "0-10,20-30";
    // clang-format on
}

void BlocksTest::fetchRanges()
{
    QFETCH(QString, plan);
    QFETCH(int, length);
    QFETCH(int, maxRanges);
    QFETCH(QString, ranges);
    QCOMPARE(rangesText(::fetchRanges(planOf(plan), 10, length, maxRanges)), ranges);
}

void BlocksTest::assembly_data()
{
    QTest::addColumn<QStringList>("seeds");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("maxRanges");
    // clang-format off
    QTest::newRow("nothing to fetch")              << QStringList{"ABCa"}       << "ABCa"   << 8;
    QTest::newRow("fetched between seed blocks")   << QStringList{"ABCD"}       << "AXCYa"  << 8;
    // A cap of 1 makes one range from 4096 to the end, so the seed's C block is fetched too and
    // counted as fetched rather than reused.
    QTest::newRow("seed block inside a range")     << QStringList{"ABCD"}       << "AXCYa"  << 1;
    QTest::newRow("everything fetched")            << QStringList{""}           << "ABa"    << 8;
    // C sits one byte into the second seed, so a found block is copied from an unaligned seed
    // offset.
    QTest::newRow("two seeds, shifted bytes")      << QStringList{"AB", "#Cb"}  << "ACXBb"  << 8;
    QTest::newRow("empty archive")                 << QStringList{"AB"}         << ""       << 8;
    // clang-format on
}

void BlocksTest::assembly()
{
    QFETCH(QStringList, seeds);
    QFETCH(QString, archive);
    QFETCH(int, maxRanges);
    const QByteArray bytes = fixture(archive);
    const BlockIndex index = indexOf(bytes);
    BlockMatcher matcher(index);
    // The QFile objects must outlive the assembly, which holds raw device pointers; devices are
    // indexed by seed number.
    std::vector<std::unique_ptr<QFile>> files;
    QVector<QIODevice *> devices;
    for (int number = 0; number < seeds.size(); ++number) {
        files.push_back(std::make_unique<QFile>(writeSeed(number, fixture(seeds[number]))));
        QVERIFY(files.back()->open(QIODevice::ReadOnly));
        QCOMPARE(matcher.scan(*files.back(), number), QString());
        devices << files.back().get();
    }
    // Planned first, or written from the start while the plan is made: found
    // blocks copied a slice at a time, the runs between them fetched as they
    // come, the rest planned at the end. The same archive either way.
    for (const bool whilePlanning : {false, true}) {
        QVector<ByteRange> ranges;
        QFile out(dir.filePath(QStringLiteral("assembled")));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        BlockAssembly assembly(index, matcher.plan(), ranges, devices, out);
        qint64 fetchedSize = 0;
        // Feeds in 1000-byte pieces, so pieces straddle block and range boundaries.
        auto feed = [&](const QVector<ByteRange> &fetchedRanges) {
            const QByteArray fetched = fetchedBytes(bytes, fetchedRanges);
            for (int at = 0; at < fetched.size(); at += 1000)
                QCOMPARE(assembly.add(fetched.constData() + at, qMin(1000, fetched.size() - at)), QString());
            fetchedSize += fetched.size();
        };
        // A copy of the plan; in the while-planning round, blocks already written are marked found
        // in it so fetchRanges skips them.
        std::vector<BlockSource> rest = matcher.plan();
        if (whilePlanning) {
            QCOMPARE(assembly.beginWhilePlanning(), QString());
            for (;;) {
                const qint64 written = assembly.writtenBytes();
                // The block that holds the next byte to write, or the block count once the whole
                // archive is written.
                const int at = written == index.archiveLength ? index.blockCount()
                                                              : int(written / testBlockSize);
                const int runEnd = matcher.firstUnfound(at);
                // Copying is allowed up to the end of the run of found blocks starting there,
                // clipped to the archive length for a partial last block.
                assembly.allowCopy(qMin(index.archiveLength, qint64(runEnd) * testBlockSize));
                // One slice at a time until the allowance is used up.
                while (assembly.copyPending())
                    QCOMPARE(assembly.copySome(1), QString());
                // The gap of unfound blocks after the run: if it reaches the end, the tail is left
                // for the final plan; otherwise it is fetched at once as one range.
                const int gapEnd = matcher.firstFound(runEnd);
                if (gapEnd >= index.blockCount())
                    break;
                ranges.append({qint64(runEnd) * testBlockSize, qint64(gapEnd) * testBlockSize});
                feed({ranges.last()});
            }
            const qint64 written = assembly.writtenBytes();
            // Every block the written bytes have started is marked found, so the final ranges
            // cover only the unwritten tail.
            for (int block = 0; block * qint64(testBlockSize) < written; ++block)
                rest[size_t(block)] = {0, 0};
            const QVector<ByteRange> more = ::fetchRanges(rest, index.blockSize, index.archiveLength,
                                                          maxRanges);
            ranges += more;
            // Called after the last ranges join the list and before their bytes are fed.
            assembly.planFinished();
            feed(more);
        } else {
            // Planned first: every range is known before begin.
            ranges = ::fetchRanges(rest, index.blockSize, index.archiveLength, maxRanges);
            QCOMPARE(assembly.begin(), QString());
            feed(ranges);
        }
        QCOMPARE(assembly.finish(), QString());
        out.close();
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), bytes);
        // The two counts split the archive: fetched is what was fed, reused is the rest, whichever
        // way the ranges were formed.
        QCOMPARE(assembly.fetchedBytes(), fetchedSize);
        QCOMPARE(assembly.reusedBytes(), bytes.size() - fetchedSize);
    }
}

void BlocksTest::assemblyFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    // clang-format off
    QTest::newRow("seed cut short after the scan")  << "cut seed"     << "seed 0 has no 9192 bytes at 8192 any more";
    QTest::newRow("seed changed after the scan")    << "change seed"  << "the archive put together does not match the index's BLAKE2b-512";
    QTest::newRow("fetched bytes not the archive's") << "change fetch" << "the archive put together does not match the index's BLAKE2b-512";
    QTest::newRow("a fetched byte missing")         << "short fetch"  << "8191 of the archive's 17384 bytes were written";
    QTest::newRow("a byte beyond the ranges")       << "long fetch"   << "more bytes arrived than the ranges hold";
    // clang-format on
}

void BlocksTest::assemblyFaults()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    // 17384 bytes: blocks A, X, C and D and a 1000-byte tail; only X, bytes 4096 to 8192, is
    // fetched.
    const QByteArray bytes = fixture(QStringLiteral("AXCDa"));
    QByteArray seedBytes = fixture(QStringLiteral("ABCDa"));
    const BlockIndex index = indexOf(bytes);
    BlockMatcher matcher(index);
    const QString seedPath = writeSeed(0, seedBytes);
    {
        QFile seed(seedPath);
        QVERIFY(seed.open(QIODevice::ReadOnly));
        QCOMPARE(matcher.scan(seed, 0), QString());
    }
    QCOMPARE(planText(matcher.plan()), QStringLiteral("0F000"));
    // Cut to 8192 bytes after the scan; the expected message shows C, D and a, contiguous in the
    // seed, read as one 9192-byte span from offset 8192.
    if (fault == QLatin1String("cut seed"))
        writeSeed(0, seedBytes.left(2 * testBlockSize));
    if (fault == QLatin1String("change seed")) {
        // One flipped bit in D is only caught when the assembled archive is checked against the
        // index's hash.
        seedBytes[3 * testBlockSize + 5] = char(seedBytes[3 * testBlockSize + 5] ^ 1);
        writeSeed(0, seedBytes);
    }
    QByteArray fetched = bytes.mid(testBlockSize, testBlockSize);
    if (fault == QLatin1String("change fetch"))
        fetched[17] = char(fetched[17] ^ 1);
    // One byte short: A and 4095 fetched bytes make 8191, and nothing after the gap gets written.
    if (fault == QLatin1String("short fetch"))
        fetched.chop(1);
    // An extra byte is refused by add as beyond the ranges.
    if (fault == QLatin1String("long fetch"))
        fetched += 'x';

    // Opened only after any rewrite, so the assembly reads the changed seed.
    QFile seed(seedPath);
    QVERIFY(seed.open(QIODevice::ReadOnly));
    const QVector<ByteRange> ranges = ::fetchRanges(matcher.plan(), index.blockSize, index.archiveLength, 8);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The seed's scan number 0 is its place in the device list.
    BlockAssembly assembly(index, matcher.plan(), ranges, {&seed}, out);
    // Each step runs only while the ones before succeeded, so the first failure is the one
    // compared.
    QString failure = assembly.begin();
    if (failure.isEmpty())
        failure = assembly.add(fetched.constData(), fetched.size());
    if (failure.isEmpty())
        failure = assembly.finish();
    QCOMPARE(failure, reason);
    QCOMPARE(assembly.finish(), reason); // and stays
}

QTEST_GUILESS_MAIN(BlocksTest)
#include "test_blocks.moc"
