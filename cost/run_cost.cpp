// What the connection's cost makes of a run that offers an update: read once,
// just before the prompt, and decided by the rules (cost/cost_rules.h) with the
// administrator's MeteredConnections.
#include "app/update.h"
#include "cost/connection_cost.h"
#include "cost/cost_rules.h"

#include <QDebug>
#include <QLocale>

std::optional<QString> Update::connectionNote()
{
    const CostReading reading = readConnectionCost();
    const CostRules::MeteredPolicy metered = policy.meteredConnections.value_or(
        CostRules::MeteredPolicy::Ask);
    const CostRules::Decision decision = CostRules::decide(reading.cost, metered);
    qInfo().noquote() << "Connection cost:" << reading.said;
    switch (decision.kind) {
    case CostRules::Decision::Kind::NoUpdate:
        qInfo().noquote() << "No update offered now:" << decision.why << "(a later run asks again)";
        return std::nullopt;
    case CostRules::Decision::Kind::PromptMetered: {
        // The size as signed; an unsigned build knows none before the download.
        const qint64 size = acceptedClaim ? acceptedClaim->installerSize : -1;
        QString note = tr("This computer is on a metered connection.");
        if (size >= 0)
            note += QLatin1Char(' ')
                + tr("The update downloads about %1 MB.").arg(CostRules::megabytesFigure(size, QLocale()));
        qInfo().noquote() << "The prompt tells of the connection:" << note;
        return note;
    }
    case CostRules::Decision::Kind::Prompt:
        break;
    }
    return QString();
}
