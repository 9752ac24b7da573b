#ifndef CONNECTION_COST_H
#define CONNECTION_COST_H

#include <QString>

// What the system says the connection to the update server costs, read once
// per run before the prompt: on Windows from the Network List Manager
// (connection_cost_windows.cpp), elsewhere from NetworkManager's Metered
// property on the system bus (connection_cost_linux.cpp). The rules that map
// the systems' answers and what a run does about them are in cost/cost_rules.h.
enum class ConnectionCost {
    Unmetered, // unrestricted, or the system gave no answer
    Metered,   // paid by the byte or under a data limit not yet reached
    OverLimit, // past its data limit
    Roaming,   // outside the provider's own network
};

struct CostReading
{
    ConnectionCost cost = ConnectionCost::Unmetered;
    // For the log: what the system answered, or why it gave no answer.
    QString said;
};

CostReading readConnectionCost();

#endif
