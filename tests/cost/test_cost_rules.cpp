/*
 * Tests how an offered update is handled on a costly connection. CostRules::decide maps a
 * connection cost and a MeteredConnections policy to a Decision. fromNetworkManager and
 * fromWindowsFlags turn each platform's raw answer into a ConnectionCost, and networkManagerWord
 * names NetworkManager's value for the log. megabytesFigure formats a download size for the user
 * in the given locale. The enums travel through the data tables as ints and are converted back in
 * each test.
 */
#include "cost/cost_rules.h"

#include <QtTest>

using namespace CostRules;
using Kind = Decision::Kind;

// What a run that offers an update does on a costly connection: the systems'
// answers as costs, and each cost under each MeteredConnections value.
class CostRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void decide_data();
    void decide();
    void networkManager_data();
    void networkManager();
    void windowsFlags_data();
    void windowsFlags();
    void megabytes_data();
    void megabytes();
};

void CostRulesTest::decide_data()
{
    QTest::addColumn<int>("cost");
    QTest::addColumn<int>("policy");
    QTest::addColumn<int>("kind");

    const int unmetered = int(ConnectionCost::Unmetered), metered = int(ConnectionCost::Metered),
              overLimit = int(ConnectionCost::OverLimit), roaming = int(ConnectionCost::Roaming);
    const int ask = int(MeteredPolicy::Ask), defer = int(MeteredPolicy::Defer),
              allow = int(MeteredPolicy::Allow);
    // clang-format off
    QTest::newRow("unmetered, ask") << unmetered << ask << int(Kind::Prompt);
    QTest::newRow("unmetered, defer") << unmetered << defer << int(Kind::Prompt);
    QTest::newRow("unmetered, allow") << unmetered << allow << int(Kind::Prompt);
    // Metered with Ask is the only case that yields the metered prompt.
    QTest::newRow("metered, ask") << metered << ask << int(Kind::PromptMetered);
    QTest::newRow("metered, defer") << metered << defer << int(Kind::NoUpdate);
    QTest::newRow("metered, allow") << metered << allow << int(Kind::Prompt);
    // Over the limit or roaming, Ask behaves like Defer and offers nothing; only Allow still
    // prompts.
    QTest::newRow("over the limit, ask") << overLimit << ask << int(Kind::NoUpdate);
    QTest::newRow("over the limit, defer") << overLimit << defer << int(Kind::NoUpdate);
    QTest::newRow("over the limit, allow") << overLimit << allow << int(Kind::Prompt);
    QTest::newRow("roaming, ask") << roaming << ask << int(Kind::NoUpdate);
    QTest::newRow("roaming, defer") << roaming << defer << int(Kind::NoUpdate);
    // Allow prompts as normal for every cost.
    QTest::newRow("roaming, allow") << roaming << allow << int(Kind::Prompt);
    // clang-format on
}

void CostRulesTest::decide()
{
    QFETCH(int, cost);
    QFETCH(int, policy);
    QFETCH(int, kind);
    const Decision decision = CostRules::decide(ConnectionCost(cost), MeteredPolicy(policy));
    QCOMPARE(int(decision.kind), kind);
    // A run that offers nothing says why in the log.
    QCOMPARE(decision.why.isEmpty(), decision.kind != Kind::NoUpdate);
}

void CostRulesTest::networkManager_data()
{
    // The column holds NetworkManager's raw metered value: 0 unknown, 1 yes, 2 no, 3 guess-yes, 4
    // guess-no.
    QTest::addColumn<uint>("metered");
    QTest::addColumn<int>("cost");
    QTest::addColumn<QString>("word");

    // clang-format off
    QTest::newRow("unknown") << 0u << int(ConnectionCost::Unmetered) << "unknown";
    QTest::newRow("yes") << 1u << int(ConnectionCost::Metered) << "yes";
    QTest::newRow("no") << 2u << int(ConnectionCost::Unmetered) << "no";
    QTest::newRow("guess-yes counts as yes") << 3u << int(ConnectionCost::Metered) << "guess-yes";
    QTest::newRow("guess-no") << 4u << int(ConnectionCost::Unmetered) << "guess-no";
    // A value outside 0 to 4 maps to unmetered and is logged with its number and a note.
    QTest::newRow("a later version's value") << 7u << int(ConnectionCost::Unmetered) << "7 (not a value this version knows)";
    // clang-format on
}

void CostRulesTest::networkManager()
{
    QFETCH(uint, metered);
    QFETCH(int, cost);
    QFETCH(QString, word);
    QCOMPARE(int(fromNetworkManager(metered)), cost);
    QCOMPARE(networkManagerWord(metered), word);
}

void CostRulesTest::windowsFlags_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<int>("cost");

    // NLM_CONNECTION_COST: 0x1 unrestricted, 0x2 fixed, 0x4 variable, 0x10000 over
    // the data limit, 0x20000 congested, 0x40000 roaming, 0x80000 approaching the limit.
    // clang-format off
    QTest::newRow("unknown") << quint32(0) << int(ConnectionCost::Unmetered);
    QTest::newRow("unrestricted") << quint32(0x1) << int(ConnectionCost::Unmetered);
    // The congested bit alone does not make an unrestricted connection costly.
    QTest::newRow("unrestricted, congested") << quint32(0x20001) << int(ConnectionCost::Unmetered);
    QTest::newRow("fixed") << quint32(0x2) << int(ConnectionCost::Metered);
    QTest::newRow("variable") << quint32(0x4) << int(ConnectionCost::Metered);
    // Approaching the limit still counts only as metered.
    QTest::newRow("fixed, approaching the limit") << quint32(0x80002) << int(ConnectionCost::Metered);
    QTest::newRow("fixed, over the limit") << quint32(0x10002) << int(ConnectionCost::OverLimit);
    QTest::newRow("variable, roaming") << quint32(0x40004) << int(ConnectionCost::Roaming);
    // With both the over-limit and roaming bits set (0x50002), over the limit is reported.
    QTest::newRow("over the limit and roaming") << quint32(0x50002) << int(ConnectionCost::OverLimit);
    // clang-format on
}

void CostRulesTest::windowsFlags()
{
    QFETCH(quint32, flags);
    QFETCH(int, cost);
    QCOMPARE(int(fromWindowsFlags(flags)), cost);
}

void CostRulesTest::megabytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("figure");

    // clang-format off
    QTest::newRow("5.3 MB") << qint64(5312840) << "en_US" << "5.3";
    // 5350000 bytes is 5.35 MB, which rounds up to 5.4.
    QTest::newRow("rounded up") << qint64(5350000) << "en_US" << "5.4";
    QTest::newRow("a comma in German") << qint64(5312840) << "de_DE" << "5,3";
    // 12 bytes would round to 0.0, so the figure is raised to the smallest shown value, 0.1.
    QTest::newRow("a few bytes: at least 0.1") << qint64(12) << "en_US" << "0.1";
    QTest::newRow("no bytes: at least 0.1") << qint64(0) << "fr_FR" << "0,1";
    // 1234500000 bytes is 1234.5 MB, and the locale's group separator gives "1,234.5".
    QTest::newRow("thousands") << qint64(1234500000) << "en_US" << "1,234.5";
    // clang-format on
}

void CostRulesTest::megabytes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, locale);
    QFETCH(QString, figure);
    QCOMPARE(megabytesFigure(bytes, QLocale(locale)), figure);
}

QTEST_GUILESS_MAIN(CostRulesTest)
#include "test_cost_rules.moc"
