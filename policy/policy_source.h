#ifndef POLICY_SOURCE_H
#define POLICY_SOURCE_H

#include "policy/policy_rules.h"

#include <QStringList>

// Where an administrator's policy lies (app/build_config.h, policyLocation):
// on Windows the keys HKEY_LOCAL_MACHINE\<location> (the machine's) and
// HKEY_CURRENT_USER\<location> (the user's); on Linux the system file
// <location>, the machine's, and no user place (a user's own files must not
// loosen or redirect what the administrator set).
struct PolicySources
{
    PolicyRules::Scope machine;
    PolicyRules::Scope user;
    // Why a place that exists was not read at all.
    QStringList refused;
};

PolicySources readPolicySources();

#endif
