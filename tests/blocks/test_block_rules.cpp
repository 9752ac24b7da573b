/*
 * Table tests for the pure rules behind updating from blocks: matching an exact index file name in
 * a listing line, the two gates on trying blocks at all, sizing and vetting an index from its
 * fixed header, and accepting a 206 reply to a range request. The header helper forges heads from
 * a serialized index with no entries and then overwrites its version and length fields. Rows can
 * therefore state values a real index would never hold, such as a length that wraps. No row
 * depends on any other, and none touches the network or disk.
 */
#include "download/block_index.h"
#include "download/block_rules.h"

#include <QtTest>

// The decisions of an update from blocks: the index's listing line, whether
// to try, the index file's announced length and what a range answer means.
class BlockRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void indexLine_data();
    void indexLine();
    void tryBlocks();
    void indexHeader_data();
    void indexHeader();
    void rangeReply_data();
    void rangeReply();
};

namespace {

// Takes the header part of a serialized index with no entries, then writes the little-endian
// version at offset 8 and the 64-bit length at offset 16 over it, so even ~0 reaches the parser
// unchanged rather than through the signed archiveLength.
QByteArray header(quint32 version, quint32 blockSize, quint64 length)
{
    BlockIndex index;
    index.blockSize = blockSize;
    index.archiveLength = qint64(length);
    // Gives the hash field its 64-byte size; no row varies it.
    index.archiveHash = QByteArray(64, '\0');
    QByteArray bytes = serializeBlockIndex(index).left(blockIndexHeaderSize);
    qToLittleEndian(version, bytes.data() + 8);
    qToLittleEndian(length, bytes.data() + 16);
    return bytes;
}

} // namespace

void BlockRulesTest::indexLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("names");
    // Matching is exact and case-sensitive: the name must stand whole in an href or as link text
    // before </a>, and neither a longer name, another version nor a lowercased name counts.
    const QString name = QStringLiteral("Kelvantir_Installer_Ver_3.2.exe.blocks");

    // clang-format off
    QTest::newRow("autoindex") << "<a href=\"" + name + "\">" + name + "</a>  14-Dec-2026 10:00  1234" << true;
    QTest::newRow("link only") << "<a href=\"" + name + "\">index</a>" << true;
    QTest::newRow("text only") << name + "</a>" << true;
    // The installer's own name is a prefix of the index's, and is refused.
    QTest::newRow("installer") << QStringLiteral("<a href=\"Kelvantir_Installer_Ver_3.2.exe\">x</a>") << false;
    QTest::newRow("longer name") << "<a href=\"" + name + ".old\">" + name + ".old</a>" << false;
    QTest::newRow("other version") << QStringLiteral("<a href=\"Kelvantir_Installer_Ver_3.1.exe.blocks\">") << false;
    QTest::newRow("other case") << "<a href=\"" + name.toLower() + "\">" + name.toLower() + "</a>" << false;
    // clang-format on
}

void BlockRulesTest::indexLine()
{
    QFETCH(QString, line);
    QFETCH(bool, names);
    QCOMPARE(isBlockIndexLine(line, QStringLiteral("Kelvantir_Installer_Ver_3.2.exe.blocks")), names);
}

void BlockRulesTest::tryBlocks()
{
    // useBlockIndex needs its first argument true and its second nonzero in these three cases;
    // worthFetchingBlocks accepts the minimum block size and refuses zero.
    QVERIFY(useBlockIndex(true, 1));
    QVERIFY(!useBlockIndex(false, 2));
    QVERIFY(!useBlockIndex(true, 0));
    QVERIFY(worthFetchingBlocks(minBlockSize));
    QVERIFY(!worthFetchingBlocks(0));
}

void BlockRulesTest::indexHeader_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size");
    // The block index tests show the entry as 24 bytes and the header as 88.
    const qint64 entry = blockIndexEntrySize;
    // The parser reports lengths over this limit as larger than 1 TiB.
    const qint64 tib = maxIndexedArchiveLength;

    // clang-format off
    QTest::newRow("empty archive") << header(1, 65536, 0) << qint64(blockIndexHeaderSize);
    QTest::newRow("one byte") << header(1, 65536, 1) << blockIndexHeaderSize + entry;
    QTest::newRow("exact blocks") << header(1, 65536, 3 * 65536) << blockIndexHeaderSize + 3 * entry;
    // 3 * 4096 + 1 bytes need a fourth block for the last byte.
    QTest::newRow("partial last block") << header(1, 4096, 3 * 4096 + 1) << blockIndexHeaderSize + 4 * entry;
    // 2^40 bytes in 16 MiB blocks is 2^40 / 2^24 = 65536 entries, within every limit.
    QTest::newRow("a TiB") << header(1, 16 * 1024 * 1024, quint64(tib)) << blockIndexHeaderSize + 65536 * entry;
    // At exactly maxBlockCount blocks the index reaches the largest size allowed; one byte more
    // needs another block and is refused, and 1 TiB in 4096-byte blocks is refused although its
    // length is at the limit.
    QTest::newRow("most blocks") << header(1, 4096, quint64(maxBlockCount) * 4096) << maxBlockIndexFileSize;
    QTest::newRow("a block too many") << header(1, 4096, quint64(maxBlockCount) * 4096 + 1) << qint64(-1);
    QTest::newRow("a TiB in small blocks") << header(1, 4096, quint64(tib)) << qint64(-1);
    QTest::newRow("over a TiB") << header(1, 65536, quint64(tib) + 1) << qint64(-1);
    // ~0 would wrap any length arithmetic; it is refused like any other length over the limit.
    QTest::newRow("length wraps") << header(1, 65536, ~quint64(0)) << qint64(-1);
    QTest::newRow("version 2") << header(2, 65536, 10) << qint64(-1);
    // Block sizes from 4096 to 16 MiB inclusive are accepted, and one either side of that is
    // refused.
    QTest::newRow("block too small") << header(1, 4095, 10) << qint64(-1);
    QTest::newRow("block too large") << header(1, 16 * 1024 * 1024 + 1, 10) << qint64(-1);
    // A head one byte short is refused whatever its fields say.
    QTest::newRow("short head") << header(1, 65536, 10).left(blockIndexHeaderSize - 1) << qint64(-1);
    QTest::newRow("other magic") << QByteArray(blockIndexHeaderSize, 'U') << qint64(-1);
    // clang-format on
}

// The header alone decides whether an index of that size is read at all.
void BlockRulesTest::indexHeader()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    // Accepted rows get exactly the entry bytes their size implies, as zeros; refused rows get a
    // single byte, so the header alone has to refuse them.
    const qint64 entries = size < 0 ? 1 : size - blockIndexHeaderSize;
    QByteArray bytes = head + QByteArray(int(entries), '\0');
    BlockIndex index;
    const QString refusal = parseBlockIndex(bytes, &index);
    QCOMPARE(refusal.isEmpty(), size >= 0);
    // blockCount equals entry bytes over entry size: 65536 for the TiB row.
    if (size >= 0)
        QCOMPARE(qint64(index.blockCount()), entries / blockIndexEntrySize);
}

void BlockRulesTest::rangeReply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<bool>("usable");

    // Asked: bytes 100-199 of a 1000-byte archive.
    // clang-format off
    QTest::newRow("the range") << 206 << QByteArray("bytes 100-199/1000") << true;
    QTest::newRow("length unknown") << 206 << QByteArray("bytes 100-199/*") << true;
    // A 200 means the whole file was sent, refused even when a matching Content-Range comes with
    // it.
    QTest::newRow("whole file") << 200 << QByteArray() << false;
    QTest::newRow("whole file with a range") << 200 << QByteArray("bytes 100-199/1000") << false;
    QTest::newRow("no header") << 206 << QByteArray() << false;
    QTest::newRow("other start") << 206 << QByteArray("bytes 0-199/1000") << false;
    QTest::newRow("shorter") << 206 << QByteArray("bytes 100-150/1000") << false;
    QTest::newRow("other length") << 206 << QByteArray("bytes 100-199/1001") << false;
    QTest::newRow("other unit") << 206 << QByteArray("items 100-199/1000") << false;
    // Numbers must be bare digits, and one past 64 bits is refused rather than wrapped.
    QTest::newRow("signed number") << 206 << QByteArray("bytes +100-199/1000") << false;
    QTest::newRow("no length") << 206 << QByteArray("bytes 100-199") << false;
    QTest::newRow("unsatisfiable") << 416 << QByteArray("bytes */1000") << false;
    QTest::newRow("huge number") << 206 << QByteArray("bytes 100-99999999999999999999/1000") << false;
    // clang-format on
}

void BlockRulesTest::rangeReply()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(bool, usable);
    // ByteRange{100, 200} is half-open, so the reply must name the inclusive bytes 100-199; 1000
    // is the archive length the total is checked against.
    QCOMPARE(isBlockRangeReply(status, contentRange, ByteRange{100, 200}, 1000), usable);
}

QTEST_GUILESS_MAIN(BlockRulesTest)
#include "test_block_rules.moc"
