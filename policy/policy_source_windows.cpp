// The Windows policy: the machine's and the user's key below SOFTWARE\Policies,
// which only administrators may write (Group Policy writes them).
#include "app/build_config.h"
#include "policy/policy_source.h"

#include <QSettings>

namespace {

PolicyRules::Scope readKey(const QString &hive)
{
    const QStringList keyNames = QString::fromUtf8(policyLocation).split(QLatin1Char('/'));
    PolicyRules::Scope scope;
    scope.where = hive + QLatin1Char('\\') + keyNames.join(QLatin1Char('\\'));
    // Opened at SOFTWARE\Policies, which exists, and read below it as a group:
    // the toolkit creates a key it is given when it may, and an administrator's
    // run must not leave an empty policy key behind.
    QSettings policies(hive + QLatin1Char('\\') + keyNames.mid(0, 2).join(QLatin1Char('\\')),
                       QSettings::NativeFormat);
    policies.beginGroup(keyNames.mid(2).join(QLatin1Char('/')));
    // The key's own values; REG_DWORD arrives as a number, REG_SZ as text.
    for (const QString &name : policies.childKeys())
        scope.values.insert(name, policies.value(name));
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
