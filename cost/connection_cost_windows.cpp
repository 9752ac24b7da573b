// The Network List Manager's cost of the machine's connections as a whole
// (no destination given); a test build may set it (cost/cost_seam.h), as
// Wine always answers unrestricted.
#include "cost/connection_cost.h"
#include "cost/cost_rules.h"
#include "cost/cost_seam.h"

#include <windows.h>
#include <netlistmgr.h>
#include <objbase.h>

CostReading readConnectionCost()
{
    if (const std::optional<quint32> flags = costSeamFlags())
        return {CostRules::fromWindowsFlags(*flags),
                QStringLiteral("the test build's cost flags 0x%1").arg(*flags, 0, 16)};
    // The GUI thread's apartment is the toolkit's already; this joins it, or makes one for the call.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INetworkCostManager *manager = nullptr;
    HRESULT result = CoCreateInstance(__uuidof(NetworkListManager), nullptr, CLSCTX_ALL,
                                      __uuidof(INetworkCostManager), reinterpret_cast<void **>(&manager));
    DWORD flags = 0;
    if (SUCCEEDED(result)) {
        result = manager->GetCost(&flags, nullptr);
        manager->Release();
    }
    if (SUCCEEDED(joined))
        CoUninitialize();
    if (FAILED(result))
        return {ConnectionCost::Unmetered,
                QStringLiteral("the Network List Manager gave no cost (HRESULT 0x%1)")
                    .arg(quint32(result), 8, 16, QLatin1Char('0'))};
    return {CostRules::fromWindowsFlags(flags),
            QStringLiteral("the Network List Manager says cost flags 0x%1").arg(quint32(flags), 0, 16)};
}
