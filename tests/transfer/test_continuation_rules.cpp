// The decisions behind continuing a broken installer transfer: whether and
// when to try again, which validator to send, what to do with the answer to
// a range, and how much of the disk a download may fill.
#include "rules/transfer_rules.h"

#include <QtTest>

// Drives the pure decision functions of the transfer rules with data-driven rows. No network or
// files are involved, so each row checks one input combination against the expected result.
class ContinuationRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void continuationDelay_data();
    void continuationDelay();
    void validatorForIfRange_data();
    void validatorForIfRange();
    void answerToRange_data();
    void answerToRange();
    void spaceKeptFree_data();
    void spaceKeptFree();
};

// The declarations let QTest columns and QFETCH carry these enum types.
Q_DECLARE_METATYPE(ProgramAbort)
Q_DECLARE_METATYPE(RangeValidator::Kind)
Q_DECLARE_METATYPE(RangeAnswer)

void ContinuationRulesTest::continuationDelay_data()
{
    // Status 0 stands for a transfer that failed before any HTTP status arrived, such as a refused
    // connection.
    QTest::addColumn<int>("status"); // 0: no status line arrived
    QTest::addColumn<ProgramAbort>("abort");
    QTest::addColumn<qint64>("bytesInFile");
    QTest::addColumn<int>("triesSoFar");
    QTest::addColumn<int>("delayMs"); // -1: not tried again
    // clang-format off
    QTest::newRow("cut after bytes, first try") << 200 << ProgramAbort::None << qint64(10) << 0 << 1000;
    QTest::newRow("cut, second try") << 206 << ProgramAbort::None << qint64(10) << 1 << 3000;
    QTest::newRow("cut, third try") << 206 << ProgramAbort::None << qint64(10) << 2 << 9000;
    QTest::newRow("tries spent") << 206 << ProgramAbort::None << qint64(10) << 3 << -1;
    QTest::newRow("stalled after bytes") << 200 << ProgramAbort::Stalled << qint64(10) << 0 << 1000;
    // With no status, a retry is still expected because an earlier try left 10 bytes in the file.
    // The delay follows the try count, here 1 giving 3000 ms.
    QTest::newRow("refused after bytes of an earlier try") << 0 << ProgramAbort::None << qint64(10) << 1 << 3000;
    // A retry needs at least one byte already on disk. With zero bytes, both this row and the
    // stalled row below give -1.
    QTest::newRow("nothing arrived") << 0 << ProgramAbort::None << qint64(0) << 0 << -1;
    QTest::newRow("stalled before any byte") << 200 << ProgramAbort::Stalled << qint64(0) << 0 << -1;
    // Error statuses are not retried, even with bytes on disk.
    QTest::newRow("server error") << 503 << ProgramAbort::None << qint64(10) << 0 << -1;
    QTest::newRow("not found") << 404 << ProgramAbort::None << qint64(10) << 0 << -1;
    // An abort the program itself chose, as opposed to a stall, ends the transfer without another
    // try.
    QTest::newRow("stopped by the program (disk, write)") << 200 << ProgramAbort::Other << qint64(10) << 0 << -1;
    // clang-format on
}

// Each row's five values go straight into continuationDelayMs, and the result must equal delayMs
// exactly.
void ContinuationRulesTest::continuationDelay()
{
    QFETCH(int, status);
    QFETCH(ProgramAbort, abort);
    QFETCH(qint64, bytesInFile);
    QFETCH(int, triesSoFar);
    QFETCH(int, delayMs);
    QCOMPARE(continuationDelayMs(status, abort, bytesInFile, triesSoFar), delayMs);
}

void ContinuationRulesTest::validatorForIfRange_data()
{
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<RangeValidator::Kind>("kind");
    QTest::addColumn<QByteArray>("value");
    const QByteArray date("Tue, 03 Jun 2025 10:00:00 GMT");
    // clang-format off
    QTest::newRow("strong ETag first") << QByteArray("\"abc\"") << date << RangeValidator::Kind::ETag << QByteArray("\"abc\"");
    // A strong ETag wins over a date when both are present, and is used alone when there is no
    // date.
    QTest::newRow("strong ETag alone") << QByteArray("\"abc\"") << QByteArray() << RangeValidator::Kind::ETag << QByteArray("\"abc\"");
    // A weak ETag is never sent. The date stands in if there is one, otherwise there is no
    // validator and the kind is None.
    QTest::newRow("weak ETag: the date") << QByteArray("W/\"abc\"") << date << RangeValidator::Kind::LastModified << date;
    QTest::newRow("date alone") << QByteArray() << date << RangeValidator::Kind::LastModified << date;
    QTest::newRow("weak ETag alone") << QByteArray("W/\"abc\"") << QByteArray() << RangeValidator::Kind::None << QByteArray();
    // An ETag without quotes is not taken as strong. With no date, no validator is chosen.
    QTest::newRow("unquoted ETag alone") << QByteArray("abc") << QByteArray() << RangeValidator::Kind::None << QByteArray();
    QTest::newRow("neither") << QByteArray() << QByteArray() << RangeValidator::Kind::None << QByteArray();
    // clang-format on
}

// Both the kind and the exact bytes of the chosen validator are compared.
void ContinuationRulesTest::validatorForIfRange()
{
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QFETCH(RangeValidator::Kind, kind);
    QFETCH(QByteArray, value);
    const RangeValidator validator = rangeValidator(etag, lastModified);
    QCOMPARE(validator.kind, kind);
    QCOMPARE(validator.value, value);
}

void ContinuationRulesTest::answerToRange_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<bool>("restartSpent");
    QTest::addColumn<RangeAnswer>("answer");
    // The request asked for "bytes=500-" of a 1000-byte file.
    // clang-format off
    QTest::newRow("206 from the offset to the end") << 206 << QByteArray("bytes 500-999/1000") << false << RangeAnswer::Append;
    QTest::newRow("206, total unknown") << 206 << QByteArray("bytes 500-999/*") << false << RangeAnswer::Append;
    // A 206 that does not fit the request, or cannot be parsed, leads to Restart from scratch,
    // unless the single start-over is already spent, which gives GiveUp.
    QTest::newRow("206 from elsewhere") << 206 << QByteArray("bytes 0-999/1000") << false << RangeAnswer::Restart;
    QTest::newRow("206 short of the end") << 206 << QByteArray("bytes 500-599/1000") << false << RangeAnswer::Restart;
    QTest::newRow("206 without Content-Range") << 206 << QByteArray() << false << RangeAnswer::Restart;
    QTest::newRow("206, garbage range") << 206 << QByteArray("bytes 500-x/1000") << false << RangeAnswer::Restart;
    QTest::newRow("206, other unit") << 206 << QByteArray("items 500-999/1000") << false << RangeAnswer::Restart;
    QTest::newRow("206, end before start") << 206 << QByteArray("bytes 500-400/1000") << false << RangeAnswer::Restart;
    QTest::newRow("206 from elsewhere, start-over spent") << 206 << QByteArray("bytes 0-999/1000") << true << RangeAnswer::GiveUp;
    // A 200 carries the whole file, so it is taken whatever restartSpent says.
    QTest::newRow("200: the file changed") << 200 << QByteArray() << false << RangeAnswer::TakeWhole;
    QTest::newRow("200 after the start-over") << 200 << QByteArray() << true << RangeAnswer::TakeWhole;
    // 416 is treated like a mismatched range: Restart once, then GiveUp.
    QTest::newRow("416") << 416 << QByteArray("bytes */1000") << false << RangeAnswer::Restart;
    QTest::newRow("416, start-over spent") << 416 << QByteArray("bytes */1000") << true << RangeAnswer::GiveUp;
    // Other statuses end the transfer at once.
    QTest::newRow("404") << 404 << QByteArray() << false << RangeAnswer::GiveUp;
    QTest::newRow("503") << 503 << QByteArray() << false << RangeAnswer::GiveUp;
    // clang-format on
}

void ContinuationRulesTest::answerToRange()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(bool, restartSpent);
    QFETCH(RangeAnswer, answer);
    // The offset is fixed at 500 to match the "bytes=500-" request the rows assume.
    QCOMPARE(rangeAnswer(status, contentRange, 500, restartSpent), answer);
}

void ContinuationRulesTest::spaceKeptFree_data()
{
    QTest::addColumn<qint64>("available");
    QTest::addColumn<qint64>("volume");
    QTest::addColumn<qint64>("writable");
    // The rows imply a reserve of the smaller of 512 MiB and 5 % of the volume. On 1000 GiB, 5 %
    // is 50 GiB, so 512 MiB is kept. On 100 MiB, 5 % is 5 MiB, so 45 of 50 MiB are writable.
    const qint64 mib = 1024 * 1024;
    const qint64 gib = 1024 * mib;
    // clang-format off
    QTest::newRow("large volume keeps 512 MiB") << 100 * gib << 1000 * gib << 100 * gib - 512 * mib;
    QTest::newRow("at 10 GiB both rules meet") << 2 * gib << 10 * gib << 2 * gib - 512 * mib;
    QTest::newRow("small volume keeps 5 %") << 50 * mib << 100 * mib << 45 * mib;
    // The result may go negative. Here 100 MiB available minus 512 MiB gives -412 MiB, which the
    // caller has to treat as no room.
    QTest::newRow("already below the line") << 100 * mib << 100 * gib << 100 * mib - 512 * mib;
    // clang-format on
}

void ContinuationRulesTest::spaceKeptFree()
{
    QFETCH(qint64, available);
    QFETCH(qint64, volume);
    QFETCH(qint64, writable);
    QCOMPARE(writableSpace(available, volume), writable);
}

QTEST_MAIN(ContinuationRulesTest)
#include "test_continuation_rules.moc"
