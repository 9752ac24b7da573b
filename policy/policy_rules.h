#ifndef POLICY_RULES_H
#define POLICY_RULES_H

#include "cost/cost_rules.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// An administrator's policy for the updater: its values, how each is read and
// which of two places wins. The places themselves are read by
// policy/policy_source.h (the registry on Windows, a system file on Linux).
namespace PolicyRules {

// The values' names, the same in the registry and in the file, matched in any
// capitals in both (the registry's value names ignore case, so the file's do too).
inline const QString updatesEnabledName = QStringLiteral("UpdatesEnabled");
inline const QString maximumVersionName = QStringLiteral("MaximumVersion");
inline const QString updateUrlName = QStringLiteral("UpdateUrl");
inline const QString minimumHoursName = QStringLiteral("MinimumHoursBetweenChecks");
inline const QString meteredConnectionsName = QStringLiteral("MeteredConnections");
inline const QString maximumDownloadName = QStringLiteral("MaximumDownloadKBps");

// A year: a longer wait is a typo, not a plan.
constexpr int maximumHoursBetweenChecks = 8760;
// KB (1024 bytes) per second; past 10 GB/s no cap means anything.
constexpr int maximumDownloadKBpsLimit = 10000000;

// The values of one place (the machine's or the user's), by name as written
// there, as the platform read them: numbers or text.
struct Scope
{
    QString where; // for the log: the key or the file
    QVariantMap values;
};

// What the run follows; an unset value leaves the program as built.
struct Policy
{
    std::optional<bool> updatesEnabled;
    std::optional<QString> maximumVersion;
    std::optional<QString> updateUrl; // a files directory, ending in '/'
    std::optional<int> minimumHoursBetweenChecks;
    std::optional<CostRules::MeteredPolicy> meteredConnections; // unset: ask
    std::optional<int> maximumDownloadKBps;                     // unset or 0: no cap
    // One line for each value set and for each value ignored, and why.
    QStringList inEffect;
    QStringList ignored;

    // Whether an administrator shaped the run (any value in effect).
    bool managed() const { return !inEffect.isEmpty(); }
};

// Each reader gives the value or nothing, with the reason in *why.
// On or off: the number 0 or 1 (a DWORD or its text), or "true"/"false".
std::optional<bool> readSwitch(const QVariant &value, QString *why);
// A version text as a changelist's first line begins with it.
std::optional<QString> readVersion(const QVariant &value, QString *why);
// An http or https files directory: host, path ending in '/', no user
// name or password, no query or fragment.
std::optional<QString> readUpdateUrl(const QVariant &value, QString *why);
// Whole hours from 0 to maximumHoursBetweenChecks.
std::optional<int> readHours(const QVariant &value, QString *why);
// "ask", "defer" or "allow", in any capitals.
std::optional<CostRules::MeteredPolicy> readMeteredConnections(const QVariant &value, QString *why);
// Whole KB per second from 0 to maximumDownloadKBpsLimit.
std::optional<int> readDownloadKBps(const QVariant &value, QString *why);

// The policy of the two places: for each value the machine's wins when it is
// well-formed, else the user's when it is; a malformed value is ignored (and
// listed), so it never widens what the other place says. Names not known are
// listed as ignored too (a typo must not pass unseen), and so is a name that one
// place gives more than once in different capitals (only the file can): which
// one was meant cannot be told, so neither is followed.
Policy resolve(const Scope &machine, const Scope &user);

// Whether a run checks now, lastCheck being when a run last asked the server
// (seconds since 1970, -1: never). A lastCheck after now means the clock was
// set back: the run checks (and records now), so checks never stop for good.
bool checkDue(qint64 lastCheck, qint64 now, int minimumHours);

// Whether version may be offered under the highest one allowed: lower or
// equal; incomparable versions are held.
bool withinMaximum(const QString &version, const QString &maximum);

// The prompt's details: the managed line (when given) before the notes.
QString promptDetails(const QString &notes, const QString &managedLine);

// What the system file may be, as its lstat reads it.
struct FileFacts
{
    bool rightKind = false; // a regular file (a directory for the directory), no link
    uint owner = 0;
    uint mode = 0; // permission bits
};
// Why a policy file (or the directory holding it) may not be trusted, or
// empty: of its kind, owned by root or the running user (whom root made its
// owner) and writable by no one else, so no other user can write a policy.
QString untrustedReason(const FileFacts &facts, uint user, bool isDirectory);

} // namespace PolicyRules

#endif
