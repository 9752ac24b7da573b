// The Windows policy: the machine's and the user's key below SOFTWARE\Policies,
// which only administrators may write (Group Policy writes them).
#include "app/build_config.h"
#include "policy/policy_source.h"

#include <QSettings>

namespace {

PolicyRules::Scope readKey(const QString &hive)
{
    PolicyRules::Scope scope;
    scope.where = hive + QLatin1Char('\\') + QString::fromUtf8(policyLocation).replace(QLatin1Char('/'), QLatin1Char('\\'));
    QSettings key(scope.where, QSettings::NativeFormat);
    // The key's own values; REG_DWORD arrives as a number, REG_SZ as text.
    for (const QString &name : key.childKeys())
        scope.values.insert(name, key.value(name));
    return scope;
}

} // namespace

PolicySources readPolicySources()
{
    PolicySources sources;
    sources.machine = readKey(QStringLiteral("HKEY_LOCAL_MACHINE"));
    sources.user = readKey(QStringLiteral("HKEY_CURRENT_USER"));
    return sources;
}
