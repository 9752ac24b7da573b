#include "policy/policy_rules.h"

#include <QtTest>

using namespace PolicyRules;

Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)

// The decisions of an administrator's policy: each value read from what the
// registry or the file gives, the machine's place against the user's, the
// least time between checks, the highest version and the file's trust.
class PolicyRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void resolve_data();
    void resolve();
    void costValues_data();
    void costValues();
    void checkDue_data();
    void checkDue();
    void withinMaximum_data();
    void withinMaximum();
    void untrustedReason_data();
    void untrustedReason();
};

namespace {

const QString enabled = updatesEnabledName;
const QString maximum = maximumVersionName;
const QString url = updateUrlName;
const QString hours = minimumHoursName;

QVariantMap one(const QString &name, const QVariant &value)
{
    return QVariantMap{{name, value}};
}

} // namespace

void PolicyRulesTest::resolve_data()
{
    QTest::addColumn<QVariantMap>("machine");
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<std::optional<bool>>("updatesEnabled");
    QTest::addColumn<std::optional<QString>>("maximumVersion");
    QTest::addColumn<std::optional<QString>>("updateUrl");
    QTest::addColumn<std::optional<int>>("minimumHours");
    QTest::addColumn<int>("ignored");

    const std::optional<bool> on = true, off = false, unset;
    const std::optional<QString> none;
    const std::optional<int> noHours;
    const QVariantMap empty;
    // clang-format off
    QTest::newRow("no policy") << empty << empty << unset << none << none << noHours << 0;

    // Off and on: REG_DWORD arrives as a number, REG_SZ and the file's values as text.
    QTest::newRow("off, a DWORD") << one(enabled, 0) << empty << off << none << none << noHours << 0;
    QTest::newRow("on, a DWORD") << one(enabled, 1) << empty << on << none << none << noHours << 0;
    QTest::newRow("off, text") << one(enabled, "0") << empty << off << none << none << noHours << 0;
    QTest::newRow("off, false") << one(enabled, "False") << empty << off << none << none << noHours << 0;
    QTest::newRow("on, true") << one(enabled, "true") << empty << on << none << none << noHours << 0;
    QTest::newRow("maybe is ignored") << one(enabled, "maybe") << empty << unset << none << none << noHours << 1;
    QTest::newRow("2 is ignored") << one(enabled, 2) << empty << unset << none << none << noHours << 1;
    QTest::newRow("a list is ignored") << one(enabled, QStringList{"0", "1"}) << empty << unset << none << none << noHours << 1;
    QTest::newRow("empty text is ignored") << one(enabled, "") << empty << unset << none << none << noHours << 1;

    // The machine's well-formed value wins; a malformed one leaves the user's.
    QTest::newRow("machine off, user on") << one(enabled, 0) << one(enabled, 1) << off << none << none << noHours << 0;
    QTest::newRow("machine on, user off") << one(enabled, 1) << one(enabled, 0) << on << none << none << noHours << 0;
    QTest::newRow("machine malformed, user off") << one(enabled, "maybe") << one(enabled, 0) << off << none << none << noHours << 1;
    QTest::newRow("machine off, user malformed") << one(enabled, 0) << one(enabled, "yes") << off << none << none << noHours << 1;
    QTest::newRow("user alone") << empty << one(maximum, "3.2.0") << unset << std::optional<QString>("3.2.0") << none << noHours << 0;
    QTest::newRow("values of both places") << one(maximum, "4") << one(hours, 24) << unset << std::optional<QString>("4") << none << std::optional<int>(24) << 0;

    QTest::newRow("version") << one(maximum, " 3.2.1 ") << empty << unset << std::optional<QString>("3.2.1") << none << noHours << 0;
    QTest::newRow("version with a letter first") << one(maximum, "v3.2") << empty << unset << none << none << noHours << 1;
    QTest::newRow("version with a slash") << one(maximum, "3.2/1") << empty << unset << none << none << noHours << 1;
    QTest::newRow("version with ..") << one(maximum, "3..2") << empty << unset << none << none << noHours << 1;
    QTest::newRow("version as a DWORD") << one(maximum, 3) << empty << unset << none << none << noHours << 1;
    QTest::newRow("machine's bad version, user's good") << one(maximum, "latest") << one(maximum, "3.1") << unset << std::optional<QString>("3.1") << none << noHours << 1;

    const std::optional<QString> mirror("https://mirror.example.com/updates/files/");
    QTest::newRow("https mirror") << one(url, *mirror) << empty << unset << none << mirror << noHours << 0;
    QTest::newRow("http mirror with a port") << one(url, "http://10.0.0.5:8080/files/") << empty << unset << none << std::optional<QString>("http://10.0.0.5:8080/files/") << noHours << 0;
    QTest::newRow("ftp") << one(url, "ftp://mirror.example.com/files/") << empty << unset << none << none << noHours << 1;
    QTest::newRow("file") << one(url, "file:///srv/files/") << empty << unset << none << none << noHours << 1;
    QTest::newRow("no trailing slash") << one(url, "https://mirror.example.com/files") << empty << unset << none << none << noHours << 1;
    QTest::newRow("user and password") << one(url, "https://me:secret@mirror.example.com/files/") << empty << unset << none << none << noHours << 1;
    QTest::newRow("user alone") << one(url, "https://me@mirror.example.com/files/") << empty << unset << none << none << noHours << 1;
    QTest::newRow("query") << one(url, "https://mirror.example.com/files/?x=1") << empty << unset << none << none << noHours << 1;
    QTest::newRow("fragment") << one(url, "https://mirror.example.com/files/#a") << empty << unset << none << none << noHours << 1;
    QTest::newRow("relative") << one(url, "/files/") << empty << unset << none << none << noHours << 1;
    QTest::newRow("no host") << one(url, "http:///files/") << empty << unset << none << none << noHours << 1;
    QTest::newRow("a number") << one(url, 1) << empty << unset << none << none << noHours << 1;
    QTest::newRow("machine's ftp, user's https") << one(url, "ftp://a/files/") << one(url, *mirror) << unset << none << mirror << noHours << 1;

    QTest::newRow("hours, a DWORD") << one(hours, 24) << empty << unset << none << none << std::optional<int>(24) << 0;
    QTest::newRow("hours, text") << one(hours, "168") << empty << unset << none << none << std::optional<int>(168) << 0;
    QTest::newRow("hours 0") << one(hours, 0) << empty << unset << none << none << std::optional<int>(0) << 0;
    QTest::newRow("a year") << one(hours, 8760) << empty << unset << none << none << std::optional<int>(8760) << 0;
    QTest::newRow("over a year") << one(hours, 8761) << empty << unset << none << none << noHours << 1;
    QTest::newRow("negative") << one(hours, -1) << empty << unset << none << none << noHours << 1;
    QTest::newRow("negative text") << one(hours, "-1") << empty << unset << none << none << noHours << 1;
    QTest::newRow("fraction") << one(hours, "1.5") << empty << unset << none << none << noHours << 1;
    QTest::newRow("huge QWORD") << one(hours, Q_INT64_C(4294967296)) << empty << unset << none << none << noHours << 1;
    QTest::newRow("a day in words") << one(hours, "one day") << empty << unset << none << none << noHours << 1;

    // A misspelt name must not pass unseen.
    QTest::newRow("unknown name") << one("UpdatesEnable", 0) << empty << unset << none << none << noHours << 1;
    QTest::newRow("unknown name in other capitals") << one("updatesenable", 0) << empty << unset << none << none << noHours << 1;

    // Names in any capitals, as the registry reads them, in the file as well.
    QTest::newRow("lower-case name") << one("updatesenabled", "0") << empty << off << none << none << noHours << 0;
    QTest::newRow("upper-case name") << one("UPDATEURL", *mirror) << empty << unset << none << mirror << noHours << 0;
    QTest::newRow("other capitals, the user's") << empty << one("minimumhoursbetweenchecks", 24) << unset << none << none << std::optional<int>(24) << 0;
    QTest::newRow("machine's lower case over user's") << one("updatesenabled", 0) << one(enabled, 1) << off << none << none << noHours << 0;
    // A name given twice in one place: which was meant cannot be told, so neither is followed.
    QTest::newRow("twice, values differ") << QVariantMap{{enabled, 0}, {"updatesenabled", 1}} << empty << unset << none << none << noHours << 1;
    QTest::newRow("twice, values agree") << QVariantMap{{enabled, 0}, {"UPDATESENABLED", 0}} << empty << unset << none << none << noHours << 1;
    QTest::newRow("twice in the machine's, the user's holds") << QVariantMap{{maximum, "3"}, {"maximumversion", "4"}} << one(maximum, "3.1") << unset << std::optional<QString>("3.1") << none << noHours << 1;
    QTest::newRow("twice, the other values hold") << QVariantMap{{enabled, 0}, {"updatesEnabled", 1}, {hours, 24}} << empty << unset << none << none << std::optional<int>(24) << 1;
    // clang-format on
}

void PolicyRulesTest::resolve()
{
    QFETCH(QVariantMap, machine);
    QFETCH(QVariantMap, user);
    QFETCH(std::optional<bool>, updatesEnabled);
    QFETCH(std::optional<QString>, maximumVersion);
    QFETCH(std::optional<QString>, updateUrl);
    QFETCH(std::optional<int>, minimumHours);
    QFETCH(int, ignored);

    const Policy policy = PolicyRules::resolve({QStringLiteral("machine"), machine},
                                               {QStringLiteral("user"), user});
    QCOMPARE(policy.updatesEnabled, updatesEnabled);
    QCOMPARE(policy.maximumVersion, maximumVersion);
    QCOMPARE(policy.updateUrl, updateUrl);
    QCOMPARE(policy.minimumHoursBetweenChecks, minimumHours);
    QVERIFY2(policy.ignored.size() == ignored, qPrintable(policy.ignored.join(QLatin1Char('\n'))));
    // Each ignored value names where it was and what it held.
    for (const QString &line : policy.ignored)
        QVERIFY2(line.contains(QLatin1String(" in machine: ")) || line.contains(QLatin1String(" in user: ")),
                 qPrintable(line));
    const bool anySet = updatesEnabled || maximumVersion || updateUrl || minimumHours;
    QCOMPARE(policy.managed(), anySet);
}

// The costly connections' values, read like the others: what the run does on
// a metered connection, and the cap on its transfers.
void PolicyRulesTest::costValues_data()
{
    QTest::addColumn<QVariantMap>("machine");
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<std::optional<int>>("metered"); // a CostRules::MeteredPolicy
    QTest::addColumn<std::optional<int>>("kbps");
    QTest::addColumn<int>("ignored");

    const QString metered = meteredConnectionsName;
    const QString cap = maximumDownloadName;
    const std::optional<int> unset;
    const std::optional<int> ask = int(CostRules::MeteredPolicy::Ask);
    const std::optional<int> defer = int(CostRules::MeteredPolicy::Defer);
    const std::optional<int> allow = int(CostRules::MeteredPolicy::Allow);
    const QVariantMap empty;
    // clang-format off
    QTest::newRow("none") << empty << empty << unset << unset << 0;
    QTest::newRow("ask") << one(metered, "ask") << empty << ask << unset << 0;
    QTest::newRow("Defer, other capitals and spaces") << one(metered, " Defer ") << empty << defer << unset << 0;
    QTest::newRow("allow, the user's") << empty << one(metered, "allow") << allow << unset << 0;
    QTest::newRow("machine defers over the user's allow") << one(metered, "defer") << one(metered, "allow") << defer << unset << 0;
    QTest::newRow("a word not known") << one(metered, "never") << empty << unset << unset << 1;
    QTest::newRow("a number") << one(metered, 1) << empty << unset << unset << 1;
    QTest::newRow("a cap, a DWORD") << one(cap, 1024) << empty << unset << std::optional<int>(1024) << 0;
    QTest::newRow("a cap, text") << one(cap, "512") << empty << unset << std::optional<int>(512) << 0;
    QTest::newRow("no cap: 0") << one(cap, 0) << empty << unset << std::optional<int>(0) << 0;
    QTest::newRow("the largest cap") << one(cap, 10000000) << empty << unset << std::optional<int>(10000000) << 0;
    QTest::newRow("past the largest") << one(cap, 10000001) << empty << unset << unset << 1;
    QTest::newRow("negative cap") << one(cap, -5) << empty << unset << unset << 1;
    QTest::newRow("a cap with a unit") << one(cap, "1 MB") << empty << unset << unset << 1;
    QTest::newRow("both, lower-case names") << QVariantMap{{"meteredconnections", "defer"}, {"maximumdownloadkbps", 64}} << empty << defer << std::optional<int>(64) << 0;
    // clang-format on
}

void PolicyRulesTest::costValues()
{
    QFETCH(QVariantMap, machine);
    QFETCH(QVariantMap, user);
    QFETCH(std::optional<int>, metered);
    QFETCH(std::optional<int>, kbps);
    QFETCH(int, ignored);

    const Policy policy = PolicyRules::resolve({QStringLiteral("machine"), machine},
                                               {QStringLiteral("user"), user});
    QCOMPARE(policy.meteredConnections ? std::optional<int>(int(*policy.meteredConnections)) : std::nullopt,
             metered);
    QCOMPARE(policy.maximumDownloadKBps, kbps);
    QVERIFY2(policy.ignored.size() == ignored, qPrintable(policy.ignored.join(QLatin1Char('\n'))));
    QCOMPARE(policy.managed(), metered || kbps);
}

void PolicyRulesTest::checkDue_data()
{
    QTest::addColumn<qint64>("lastCheck");
    QTest::addColumn<int>("hours");
    QTest::addColumn<bool>("due");

    constexpr qint64 now = 1800000000;
    constexpr qint64 hour = 3600;
    // clang-format off
    QTest::newRow("never checked") << qint64(-1) << 24 << true;
    QTest::newRow("an hour ago, 24 h") << now - hour << 24 << false;
    QTest::newRow("a second short") << now - 24 * hour + 1 << 24 << false;
    QTest::newRow("24 h ago, 24 h") << now - 24 * hour << 24 << true;
    QTest::newRow("a week ago, 24 h") << now - 7 * 24 * hour << 24 << true;
    QTest::newRow("just now, 0 h") << now << 0 << true;
    QTest::newRow("just now, 1 h") << now << 1 << false;
    // A record after now: the clock was set back. Checks go on (the run records now).
    QTest::newRow("clock set back a minute") << now + 60 << 24 << true;
    QTest::newRow("clock set back a year") << now + 365 * 24 * hour << 24 << true;
    // clang-format on
}

void PolicyRulesTest::checkDue()
{
    QFETCH(qint64, lastCheck);
    QFETCH(int, hours);
    QFETCH(bool, due);
    QCOMPARE(PolicyRules::checkDue(lastCheck, 1800000000, hours), due);
}

void PolicyRulesTest::withinMaximum_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("maximum");
    QTest::addColumn<bool>("within");

    // clang-format off
    QTest::newRow("equal") << "3.2.1" << "3.2.1" << true;
    QTest::newRow("lower") << "3.2.0" << "3.2.1" << true;
    QTest::newRow("greater") << "3.2.1" << "3.2.0" << false;
    QTest::newRow("numbers, not text") << "3.10" << "3.9" << false;
    QTest::newRow("below a shorter maximum") << "3.1.9" << "3.2" << true;
    QTest::newRow("a longer version over its prefix") << "3.2.1" << "3.2" << false;
    QTest::newRow("a whole major line") << "3.99" << "4" << true;
    QTest::newRow("incomparable is held") << "3.beta" << "3.rc" << false;
    // clang-format on
}

void PolicyRulesTest::withinMaximum()
{
    QFETCH(QString, offered);
    QFETCH(QString, maximum);
    QFETCH(bool, within);
    QCOMPARE(PolicyRules::withinMaximum(offered, maximum), within);
}

void PolicyRulesTest::untrustedReason_data()
{
    QTest::addColumn<bool>("rightKind");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<bool>("trusted");

    constexpr uint user = 1000;
    // clang-format off
    QTest::newRow("root's file") << true << 0u << 0644u << false << true;
    QTest::newRow("root's owner-only file") << true << 0u << 0600u << false << true;
    QTest::newRow("this user's file") << true << user << 0644u << false << true;
    QTest::newRow("another user's file") << true << 1001u << 0644u << false << false;
    QTest::newRow("group may write") << true << 0u << 0664u << false << false;
    QTest::newRow("anyone may write") << true << 0u << 0646u << false << false;
    QTest::newRow("a link or no regular file") << false << 0u << 0644u << false << false;
    QTest::newRow("root's directory") << true << 0u << 0755u << true << true;
    QTest::newRow("a shared directory like /tmp") << true << 0u << 01777u << true << false;
    QTest::newRow("another user's directory") << true << 1001u << 0755u << true << false;
    // clang-format on
}

void PolicyRulesTest::untrustedReason()
{
    QFETCH(bool, rightKind);
    QFETCH(uint, owner);
    QFETCH(uint, mode);
    QFETCH(bool, isDirectory);
    QFETCH(bool, trusted);
    const QString why = PolicyRules::untrustedReason({rightKind, owner, mode}, 1000, isDirectory);
    QVERIFY2(why.isEmpty() == trusted, qPrintable(why));
}

QTEST_GUILESS_MAIN(PolicyRulesTest)
#include "test_policy_rules.moc"
