// NetworkManager's own word for the connection it routes the default traffic
// through, on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set).
#include "cost/connection_cost.h"
#include "cost/cost_rules.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace {

// A system bus that answers at all answers within this; a hung one must not hold the prompt back.
constexpr int answerLimitMs = 2000;

} // namespace

CostReading readConnectionCost()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return {ConnectionCost::Unmetered,
                QStringLiteral("no system bus (%1)").arg(bus.lastError().message())};
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop/NetworkManager"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.freedesktop.NetworkManager") << QStringLiteral("Metered");
    const QDBusMessage answer = bus.call(ask, QDBus::Block, answerLimitMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 1)
        return {ConnectionCost::Unmetered,
                QStringLiteral("NetworkManager gave no Metered value (%1)").arg(answer.errorMessage())};
    const QVariant value = answer.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.userType() != QMetaType::UInt)
        return {ConnectionCost::Unmetered,
                QStringLiteral("NetworkManager's Metered value is a %1, not a number").arg(value.typeName())};
    const uint metered = value.toUInt();
    return {CostRules::fromNetworkManager(metered),
            QStringLiteral("NetworkManager says Metered: %1").arg(CostRules::networkManagerWord(metered))};
}
