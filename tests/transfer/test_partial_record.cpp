// The record beside a partial installer: its strict format, and reading and
// writing it as files.
#include "download/partial_record.h"
#include "test_helpers.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Checks the partial-record format byte for byte in both directions and the file functions around
// it. That covers whole replacement, a size cap, and refusing non-regular files.
class PartialRecordTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void unwritableRecords_data();
    void unwritableRecords();
    void fileRoundTripAndCap();
};

namespace {

// The canonical record: a version line, then url, validator and bytes lines, each ending in "\n".
// goodRecord() must hold exactly the same values.
const QByteArray good("updater partial 1\n"
                      "url http://updates.example.com/files/KELVANTIR_Installer_Ver_3.2.1.exe\n"
                      "etag \"5f3a-1b2c\"\n"
                      "bytes 123456\n");

// QByteArray::replace changes every occurrence, so the "\n" to "\r\n" row turns all four line ends
// into CRLF.
QByteArray replaced(const QByteArray &before, const QByteArray &after)
{
    return QByteArray(good).replace(before, after);
}

PartialRecord goodRecord()
{
    PartialRecord record;
    record.url = QUrl(QStringLiteral("http://updates.example.com/files/KELVANTIR_Installer_Ver_3.2.1.exe"));
    record.validator = "\"5f3a-1b2c\"";
    record.bytes = 123456;
    return record;
}

} // namespace

void PartialRecordTest::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    const QByteArray date("last-modified Tue, 03 Jun 2025 10:00:00 GMT");
    // clang-format off
    QTest::newRow("as written") << good << true;
    // A last-modified line may take the etag line's place. The control-character row below then
    // puts a tab into such a date.
    QTest::newRow("Last-Modified") << replaced("etag \"5f3a-1b2c\"", date) << true;
    QTest::newRow("https") << replaced("url http:", "url https:") << true;
    QTest::newRow("no final line end") << good.chopped(1) << false;
    QTest::newRow("CRLF") << replaced("\n", "\r\n") << false;
    QTest::newRow("a line more") << good + "extra 1\n" << false;
    QTest::newRow("a line less") << replaced("bytes 123456\n", "") << false;
    QTest::newRow("other version") << replaced("partial 1", "partial 2") << false;
    QTest::newRow("lines swapped") << replaced("etag \"5f3a-1b2c\"\nbytes 123456", "bytes 123456\netag \"5f3a-1b2c\"") << false;
    QTest::newRow("weak ETag") << replaced("etag \"", "etag W/\"") << false;
    QTest::newRow("unquoted ETag") << replaced("\"5f3a-1b2c\"", "5f3a-1b2c") << false;
    QTest::newRow("quote inside ETag") << replaced("5f3a-1b2c", "5f\"3a") << false;
    QTest::newRow("unknown validator") << replaced("etag ", "digest ") << false;
    QTest::newRow("empty validator") << replaced("\"5f3a-1b2c\"", "") << false;
    QTest::newRow("control character in the date") << replaced("etag \"5f3a-1b2c\"", date + '\t') << false;
    QTest::newRow("zero bytes") << replaced("123456", "0") << false;
    QTest::newRow("leading zero") << replaced("123456", "0123456") << false;
    QTest::newRow("negative bytes") << replaced("123456", "-5") << false;
    QTest::newRow("bytes beyond qint64") << replaced("123456", "99999999999999999999") << false;
    QTest::newRow("bytes with a blank") << replaced("123456", "123 456") << false;
    QTest::newRow("file URL") << replaced("http://updates.example.com", "file://") << false;
    QTest::newRow("URL with a password") << replaced("http://", "http://u:p@") << false;
    QTest::newRow("URL not in its encoded form") << replaced(".exe", " x.exe") << false;
    QTest::newRow("relative URL") << replaced("http://updates.example.com/files/", "") << false;
    QTest::newRow("double blank after key") << replaced("bytes ", "bytes  ") << false;
    // The query appended is as long as the cap by itself, so the whole text surely exceeds it.
    QTest::newRow("over the size cap") << replaced(".exe", ".exe?" + QByteArray(int(partialRecordMaxSize), 'a')) << false;
    QTest::newRow("empty") << QByteArray() << false;
    // The explicit length of 8 keeps the embedded zero byte, which a plain C string would cut off.
    QTest::newRow("NUL inside") << replaced("partial", QByteArray("part\0ial", 8)) << false;
    // clang-format on
}

void PartialRecordTest::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    const std::optional<PartialRecord> record = parsePartialRecord(text);
    QCOMPARE(record.has_value(), accepted);
    // What is read is written back the same: the format has one spelling.
    if (record)
        QCOMPARE(formatPartialRecord(*record), text);
}

void PartialRecordTest::unwritableRecords_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("validator");
    QTest::addColumn<qint64>("bytes");
    // clang-format off
    QTest::newRow("password in the URL") << "http://u:pw@a.test/x.exe" << QByteArray("\"e\"") << qint64(5);
    QTest::newRow("weak ETag") << "http://a.test/x.exe" << QByteArray("W/\"e\"") << qint64(5);
    QTest::newRow("line break in the ETag") << "http://a.test/x.exe" << QByteArray("\"e\nbytes 1\"") << qint64(5);
    QTest::newRow("no bytes") << "http://a.test/x.exe" << QByteArray("\"e\"") << qint64(0);
    // clang-format on
}

void PartialRecordTest::unwritableRecords()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, validator);
    QFETCH(qint64, bytes);
    PartialRecord record;
    record.url = QUrl(url);
    record.validator = validator;
    record.bytes = bytes;
    // A record that cannot be formatted must also not be written, and no file may appear at its
    // path.
    QVERIFY(formatPartialRecord(record).isEmpty());
    QTemporaryDir dir;
    QVERIFY(!writePartialRecord(dir.filePath(QStringLiteral("x.record")), record));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.record"))));
}

void PartialRecordTest::fileRoundTripAndCap()
{
    QTemporaryDir dir;
    // The record path is the download path with ".record" appended.
    const QString path = partialRecordPath(dir.filePath(QStringLiteral("KELVANTIR_Installer_Ver_3.2.1.zip")));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("KELVANTIR_Installer_Ver_3.2.1.zip.record"));

    // Replaced whole: an old record gives way to the new one.
    QVERIFY(writeFile(path, "old"));
    QVERIFY(writePartialRecord(path, goodRecord()));
    QCOMPARE(readFile(path), good);
    QVERIFY(readPartialRecord(path) == goodRecord());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});

    // A good record followed by more than the cap allows is not read.
    QVERIFY(writeFile(path, good + QByteArray(int(partialRecordMaxSize), '\n')));
    QVERIFY(!readPartialRecord(path));
    QVERIFY(!readPartialRecord(dir.filePath(QStringLiteral("missing.record"))));
    // A pipe in its place is not opened, so nothing waits for a writer.
    const QString pipe = dir.filePath(QStringLiteral("pipe.record"));
    // Opening a named pipe for reading blocks until a writer appears, so a reader that opened it
    // would hang this test instead of returning.
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(!readPartialRecord(pipe));
}

QTEST_MAIN(PartialRecordTest)
#include "test_partial_record.moc"
