/*
 * Tests the staged-rollout rules. A changelist claim's "rollout:" field is read, refused when
 * malformed, and written back. The share in effect is checked for fixed shares and for ramps at
 * given times. Per-install positions must spread evenly and differ between releases. The install
 * id must stay the same in the cache directory across runs. Claims are strings of tab-separated
 * "key:value" fields; parseChangelistClaim fills a ChangelistClaim and changelistTrustedComment
 * writes one back.
 */
#include "cache/install_id.h"
#include "rules/changelist_claim.h"
#include "rules/rollout_rules.h"

#include <QRandomGenerator>
#include <QtTest>

// Staged rollouts: the claim's field, the share now, and where installs stand.
class RolloutRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void shareNow_data();
    void shareNow();
    void positionsSpreadEvenlyAndDifferBetweenReleases();
    void installIdKeptAcrossRuns();
};

void RolloutRulesTest::parse_data()
{
    QTest::addColumn<QByteArray>("value"); // the claim's "rollout:"; null: no field
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("written"); // what the tool writes back; empty: no field

    // clang-format off
    QTest::newRow("no field: every install") << QByteArray() << true << QByteArray();
    QTest::newRow("a share") << QByteArray("25") << true << QByteArray("25");
    QTest::newRow("halted") << QByteArray("0") << true << QByteArray("0");
    QTest::newRow("every install, said") << QByteArray("100") << true << QByteArray("100");
    QTest::newRow("a ramp") << QByteArray("ramp:1765700000:7") << true << QByteArray("ramp:1765700000:7");
    QTest::newRow("over 100") << QByteArray("101") << false << QByteArray();
    QTest::newRow("negative") << QByteArray("-5") << false << QByteArray();
    QTest::newRow("a fraction") << QByteArray("12.5") << false << QByteArray();
    QTest::newRow("a percent sign") << QByteArray("25%") << false << QByteArray();
    QTest::newRow("empty") << QByteArray("") << false << QByteArray();
    // A ramp must last at least one day and at most ten years; 0 and 3651 days are refused.
    QTest::newRow("a ramp of no days") << QByteArray("ramp:1765700000:0") << false << QByteArray();
    QTest::newRow("a ramp of ten years and a day") << QByteArray("ramp:1765700000:3651") << false << QByteArray();
    QTest::newRow("a ramp without a start") << QByteArray("ramp::7") << false << QByteArray();
    QTest::newRow("a ramp with a field too many") << QByteArray("ramp:1:7:9") << false << QByteArray();
    // clang-format on
}

// Read where the claim is read; set again, the field is replaced, never
// doubled, and a malformed one is kept as written until then.
void RolloutRulesTest::parse()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, valid);
    QFETCH(QByteArray, written);

    const QByteArray base = "timestamp:100\tfile:KELVANTIR_Changelist.txt\tproduct:KELVANTIR\texpires:200";
    // A null value leaves the field out entirely. An empty one gives "\trollout:" with nothing
    // after it, which is refused.
    const QByteArray field = value.isNull() ? QByteArray() : "\trollout:" + value;
    ChangelistClaim claim;
    // An unknown "other:x" field comes before the rollout so the test can see that unknown fields
    // are kept. An empty result means the claim as a whole parsed.
    QCOMPARE(parseChangelistClaim(base + "\tother:x" + field + "\tline:3.2\thashed", &claim), QString());
    QCOMPARE(claim.rolloutRefusal.isEmpty(), valid);
    QCOMPARE(rolloutValue(claim.rollout), written);
    // A malformed rollout is kept among the other fields as written, which makes two.
    QCOMPARE(claim.otherFields.size(), valid ? 1 : 2);
    ChangelistClaim again;
    // Writing the claim back and reading it again gives the same refusal, so a malformed field
    // survives a round trip unchanged.
    QCOMPARE(parseChangelistClaim(changelistTrustedComment(claim), &again), QString());
    QCOMPARE(again.rolloutRefusal, claim.rolloutRefusal);
    Rollout halted;
    halted.kind = Rollout::Kind::Share;
    halted.sharePercent = 0;
    setClaimRollout(&claim, halted);
    // Setting the rollout twice must replace the field, not add a second one.
    setClaimRollout(&claim, halted);
    const QByteArray comment = changelistTrustedComment(claim);
    QCOMPARE(comment.count("\trollout:"), 1);
    QVERIFY(parseChangelistClaim(comment, &again).isEmpty());
    QCOMPARE(rolloutValue(again.rollout), QByteArray("0"));
    // Once a valid rollout is set, the malformed field is gone and only "other" is left.
    QCOMPARE(again.otherFields, (QList<QPair<QByteArray, QByteArray>>{{"other", "x"}}));
}

void RolloutRulesTest::shareNow_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<double>("share");

    const qint64 start = 1765700000;
    const qint64 day = 86400;
    // clang-format off
    QTest::newRow("share") << QByteArray("25") << start << 25.0;
    // The rows fix the ramp's share: 0 before and at its start, 50 halfway through its ten days,
    // and 100 at the end and after it.
    QTest::newRow("ramp not started") << QByteArray("ramp:1765700000:10") << start - day << 0.0;
    QTest::newRow("ramp at its start") << QByteArray("ramp:1765700000:10") << start << 0.0;
    QTest::newRow("ramp half way") << QByteArray("ramp:1765700000:10") << start + 5 * day << 50.0;
    QTest::newRow("ramp at its end") << QByteArray("ramp:1765700000:10") << start + 10 * day << 100.0;
    QTest::newRow("ramp long over") << QByteArray("ramp:1765700000:10") << start + 400 * day << 100.0;
    // clang-format on
}

void RolloutRulesTest::shareNow()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, now);
    QFETCH(double, share);

    Rollout rollout;
    QVERIFY(parseRollout(value, &rollout).isEmpty());
    QCOMPARE(rolloutShare(rollout, now), share);
}

void RolloutRulesTest::positionsSpreadEvenlyAndDifferBetweenReleases()
{
    // A fixed seed makes the 20000 ids the same on every run, so the tolerance checks give the
    // same result each time.
    QRandomGenerator generator(11);
    const int installs = 20000;
    int inFirst = 0;
    int inBoth = 0;
    int inTen = 0;
    for (int i = 0; i < installs; ++i) {
        quint32 words[4];
        generator.fillRange(words);
        // 16 random bytes as 32 lower-case hex characters, the form installId returns.
        const QByteArray id = QByteArray(reinterpret_cast<const char *>(words), 16).toHex();
        const double first = rolloutPosition(id, QStringLiteral("3.2.1"));
        QVERIFY(first >= 0 && first < 100);
        // The same id and version must always give the same position.
        QCOMPARE(rolloutPosition(id, QStringLiteral("3.2.1")), first);
        const bool a = isInRollout(first, 50);
        // The position under the next version must not follow from this one, so about 25% land in
        // both halves.
        const bool b = isInRollout(rolloutPosition(id, QStringLiteral("3.2.2")), 50);
        inFirst += a;
        inBoth += a && b;
        inTen += isInRollout(first, 10);
    }
    // Within a few percent of the share; the next release's half is another half.
    QVERIFY2(qAbs(inFirst * 100.0 / installs - 50) < 2, qPrintable(QString::number(inFirst)));
    QVERIFY2(qAbs(inTen * 100.0 / installs - 10) < 2, qPrintable(QString::number(inTen)));
    QVERIFY2(qAbs(inBoth * 100.0 / installs - 25) < 2, qPrintable(QString::number(inBoth)));
    // Nobody at 0 %, everybody at 100 %.
    QVERIFY(!isInRollout(0.0, 0));
    QVERIFY(isInRollout(99.9999, 100));
}

void RolloutRulesTest::installIdKeptAcrossRuns()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // A fresh cache directory, so the first call makes and stores an id that the second call must
    // read back.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path()));
    const QByteArray first = installId();
    QVERIFY(isInstallId(first));
    QCOMPARE(installId(), first);
    // Upper-case hex is not an install id.
    QVERIFY(!isInstallId("0123456789ABCDEF0123456789abcdef"));
}

QTEST_MAIN(RolloutRulesTest)
#include "test_rollout_rules.moc"
