/*
 * Maps each system's raw cost answer to a ConnectionCost, parses the administrator's policy word,
 * and combines cost and policy into a Decision. It also formats the download size that a metered
 * prompt shows.
 */
#include "cost/cost_rules.h"

#include <algorithm>
#include <cmath>

namespace CostRules {

namespace {

// NMMetered
enum : uint { nmUnknown = 0, nmYes = 1, nmNo = 2, nmGuessYes = 3, nmGuessNo = 4 };

// NLM_CONNECTION_COST
enum : quint32 {
    nlmFixed = 0x2,
    nlmVariable = 0x4,
    nlmOverDataLimit = 0x10000,
    nlmRoaming = 0x40000,
    nlmApproachingDataLimit = 0x80000,
};

} // namespace

ConnectionCost fromNetworkManager(uint metered)
{
    // Unknown, no, guess-no and any unlisted value all give Unmetered.
    return metered == nmYes || metered == nmGuessYes ? ConnectionCost::Metered : ConnectionCost::Unmetered;
}

QString networkManagerWord(uint metered)
{
    switch (metered) {
    case nmUnknown:
        return QStringLiteral("unknown");
    case nmYes:
        return QStringLiteral("yes");
    case nmNo:
        return QStringLiteral("no");
    case nmGuessYes:
        return QStringLiteral("guess-yes");
    case nmGuessNo:
        return QStringLiteral("guess-no");
    default:
        return QStringLiteral("%1 (not a value this version knows)").arg(metered);
    }
}

ConnectionCost fromWindowsFlags(quint32 flags)
{
    // The order settles mixed flags: 0x10000|0x40000 gives OverLimit, and 0x4|0x80000 gives
    // Metered.
    if (flags & nlmOverDataLimit)
        return ConnectionCost::OverLimit;
    if (flags & nlmRoaming)
        return ConnectionCost::Roaming;
    if (flags & (nlmFixed | nlmVariable | nlmApproachingDataLimit))
        return ConnectionCost::Metered;
    return ConnectionCost::Unmetered;
}

std::optional<MeteredPolicy> meteredPolicyFromWord(const QString &word)
{
    // " Defer " and "ALLOW" both match; any other word gives nullopt, leaving the caller's default
    // in place.
    const QString trimmed = word.trimmed();
    for (const auto &known : {qMakePair(QStringLiteral("ask"), MeteredPolicy::Ask),
                              qMakePair(QStringLiteral("defer"), MeteredPolicy::Defer),
                              qMakePair(QStringLiteral("allow"), MeteredPolicy::Allow)}) {
        if (trimmed.compare(known.first, Qt::CaseInsensitive) == 0)
            return known.second;
    }
    return std::nullopt;
}

Decision decide(ConnectionCost cost, MeteredPolicy policy)
{
    using Kind = Decision::Kind;
    // Allow makes every cost act as unmetered, with no note.
    if (cost == ConnectionCost::Unmetered || policy == MeteredPolicy::Allow)
        return {Kind::Prompt, QString()};
    if (policy == MeteredPolicy::Defer)
        return {
            Kind::NoUpdate,
            QStringLiteral("the connection is costly and the organization's policy defers updates on such "
                           "connections")};
    // Only Ask reaches this point: over the limit or roaming ends the run, and any other cost
    // prompts with the note.
    switch (cost) {
    case ConnectionCost::OverLimit:
        return {Kind::NoUpdate, QStringLiteral("the connection is over its data limit")};
    case ConnectionCost::Roaming:
        return {Kind::NoUpdate, QStringLiteral("the connection is roaming")};
    default:
        return {Kind::PromptMetered, QString()};
    }
}

QString megabytesFigure(qint64 bytes, const QLocale &locale)
{
    // 5,300,000 bytes rounds to 53 tenths and shows "5.3"; 30,000 bytes rounds to 0, is raised to
    // 1, and shows "0.1".
    const double tenths = std::max(1.0, std::round(double(bytes) / 100000.0));
    return locale.toString(tenths / 10.0, 'f', 1);
}

} // namespace CostRules
