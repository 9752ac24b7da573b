/*
 * Tests the record of accepted changelist signature times and the rule for when a long stale spell
 * is reported to the user. Each row starts from a record, applies TrustRecord::afterStale for a
 * refused run at a fixed clock, and asks TrustRecord::tellsOfFreeze whether to tell.
 * TrustRecord::afterAccepted is tested for clearing the spell, for never lowering the accepted
 * value, and for clamping future times. TrustRecord::store and TrustRecord::load are tested for a
 * round trip under a temporary XDG cache. TrustRecord::parse is tested for refusing malformed
 * text.
 */
#include "cache/trust_record.h"

#include <QtTest>

// The record of accepted changelist signatures and when a long run of stale
// ones is told to the user.
class TrustRecordTest : public QObject
{
    Q_OBJECT

private slots:
    void tellsOfFreeze_data();
    void tellsOfFreeze();
    void acceptedEndsTheSpellAndNeverGoesBack();
    void keptAndReadBack();
    void malformedIsNoRecord_data();
    void malformedIsNoRecord();
};

constexpr qint64 day = 24 * 3600;
// A fixed clock value in seconds, so every row is measured against the same instant.
constexpr qint64 now = 1800000000;

void TrustRecordTest::tellsOfFreeze_data()
{
    // staleSince is the spell's start before this run's refusal is applied; told is the last
    // telling, -1 for never.
    QTest::addColumn<qint64>("staleSince"); // before this run's refusal; -1: none
    QTest::addColumn<qint64>("told");
    QTest::addColumn<bool>("tells");

    // clang-format off
    QTest::newRow("first stale run") << qint64(-1) << qint64(-1) << false;
    QTest::newRow("stale for six days") << now - 6 * day << qint64(-1) << false;
    // Exactly seven days of staleness is enough to tell, while six is not.
    QTest::newRow("stale for a week") << now - 7 * day << qint64(-1) << true;
    QTest::newRow("told three days ago") << now - 20 * day << now - 3 * day << false;
    QTest::newRow("told a week ago") << now - 20 * day << now - 7 * day << true;
    // A spell start later than the clock counts as no spell: afterStale starts it over at now, so
    // nothing is told.
    QTest::newRow("clock set back: spell starts over") << now + 30 * day << qint64(-1) << false;
    // A telling recorded in the future does not block telling: eight days stale with a future told
    // still tells.
    QTest::newRow("clock set back past the telling") << now - 8 * day << now + 30 * day << true;
    // clang-format on
}

void TrustRecordTest::tellsOfFreeze()
{
    QFETCH(qint64, staleSince);
    QFETCH(qint64, told);
    QFETCH(bool, tells);

    TrustRecord::Record record;
    record.accepted = 5;
    record.staleSince = staleSince;
    record.told = told;
    const TrustRecord::Record after = TrustRecord::afterStale(record, now);
    // Recording a stale run never changes the accepted value.
    QCOMPARE(after.accepted, qint64(5));
    QCOMPARE(TrustRecord::tellsOfFreeze(after, now), tells);
    // Once told, not again the same week.
    QVERIFY(!TrustRecord::tellsOfFreeze(TrustRecord::afterTold(after, now), now + 6 * day));
}

void TrustRecordTest::acceptedEndsTheSpellAndNeverGoesBack()
{
    TrustRecord::Record record;
    record.accepted = 2000;
    record.staleSince = now - 10 * day;
    record.told = now - day;
    // A signature time of 1500, older than the kept 2000, keeps 2000 but still records the
    // acceptance time and clears the stale spell and the telling.
    const TrustRecord::Record after = TrustRecord::afterAccepted(record, 1500, now);
    QCOMPARE(after.accepted, qint64(2000));
    QCOMPARE(after.acceptedAt, now);
    QCOMPARE(after.staleSince, qint64(-1));
    QCOMPARE(after.told, qint64(-1));
    // A newer signature time, 3000, replaces the kept one.
    QCOMPARE(TrustRecord::afterAccepted(record, 3000, now).accepted, qint64(3000));

    // Signed a year ahead, or so kept by an earlier version: no later than the clock plus a day.
    QCOMPARE(TrustRecord::afterAccepted(TrustRecord::Record(), now + 365 * day, now).accepted, now + day);
    record.accepted = now + 365 * day;
    // A kept value a year ahead is pulled down to now plus a day even when the new signature (now
    // - 5) is older.
    QCOMPARE(TrustRecord::afterAccepted(record, now - 5, now).accepted, now + day);
}

void TrustRecordTest::keptAndReadBack()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path()));
    // With no stored file, load yields a record whose accepted is -1.
    QCOMPARE(TrustRecord::load(QStringLiteral("KELVANTIR")).accepted, qint64(-1));
    TrustRecord::Record record;
    record.accepted = 1765700000;
    record.acceptedAt = 1765703600;
    record.staleSince = 1766300000;
    QVERIFY(TrustRecord::store(QStringLiteral("KELVANTIR"), record));
    const TrustRecord::Record back = TrustRecord::load(QStringLiteral("KELVANTIR"));
    QCOMPARE(back.accepted, record.accepted);
    QCOMPARE(back.acceptedAt, record.acceptedAt);
    QCOMPARE(back.staleSince, record.staleSince);
    // told was never set on the stored record and reads back as -1.
    QCOMPARE(back.told, qint64(-1));
    // One product's record is not the other's.
    QCOMPARE(TrustRecord::load(QStringLiteral("BrindleQuarry")).accepted, qint64(-1));
}

void TrustRecordTest::malformedIsNoRecord_data()
{
    QTest::addColumn<QByteArray>("text");
    // clang-format off
    QTest::newRow("empty") << QByteArray();
    // Only the magic line "updater trust 1" is accepted; version 2 is refused.
    QTest::newRow("another format") << QByteArray("updater trust 2\naccepted 5\n");
    QTest::newRow("no final line feed") << QByteArray("updater trust 1\naccepted 5");
    QTest::newRow("only the magic line, no line feed") << QByteArray("updater trust 1");
    // A repeated field is refused rather than one value winning.
    QTest::newRow("a field twice") << QByteArray("updater trust 1\naccepted 5\naccepted 9\n");
    QTest::newRow("unknown field") << QByteArray("updater trust 1\nnewest 5\n");
    // Negative values are refused in the text even though -1 means none in a Record.
    QTest::newRow("negative") << QByteArray("updater trust 1\naccepted -5\n");
    // clang-format on
}

void TrustRecordTest::malformedIsNoRecord()
{
    QFETCH(QByteArray, text);
    QVERIFY(!TrustRecord::parse(text).has_value());
}

QTEST_MAIN(TrustRecordTest)
#include "test_trust_record.moc"
