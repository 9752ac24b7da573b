#ifndef COST_RULES_H
#define COST_RULES_H

#include "cost/connection_cost.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace CostRules {

// NetworkManager's Metered values (NMMetered): guess-yes counts as yes, and
// unknown or a value this version does not know as no.
ConnectionCost fromNetworkManager(uint metered);
QString networkManagerWord(uint metered);

// The Network List Manager's NLM_CONNECTION_COST flags: over the data limit
// before roaming before fixed or variable (approaching the limit included);
// unrestricted or unknown as unmetered.
ConnectionCost fromWindowsFlags(quint32 flags);

// The administrator's MeteredConnections.
enum class MeteredPolicy {
    Ask,   // a metered connection: the prompt tells the download's size; over the limit or roaming: no prompt
    Defer, // no download on any costly connection
    Allow, // every connection as unmetered
};
std::optional<MeteredPolicy> meteredPolicyFromWord(const QString &word);

// What a run that offers an update does on a connection of cost.
struct Decision
{
    enum class Kind {
        Prompt,        // the prompt as on any connection
        PromptMetered, // the prompt, telling the user of the connection and the size
        NoUpdate,      // no prompt; the run ends as "no update" and a later run asks again
    };
    Kind kind = Kind::Prompt;
    QString why; // for the log, with NoUpdate
};
Decision decide(ConnectionCost cost, MeteredPolicy policy);

// "5.3": bytes in decimal megabytes with one decimal, at least 0.1, in the
// locale's digits and decimal mark.
QString megabytesFigure(qint64 bytes, const QLocale &locale);

} // namespace CostRules

#endif
