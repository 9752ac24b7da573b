/*
 * Reads test cost flags from the environment only in seam builds; all other builds return none.
 */
#include "cost/cost_seam.h"

#include <QString>

std::optional<quint32> costSeamFlags()
{
#ifdef UPDATER_COST_SEAM
    bool number = false;
    const quint32 flags = qEnvironmentVariable("UPDATER_TEST_COST_FLAGS").toUInt(&number, 0);
    if (number)
        return flags;
#endif
    return std::nullopt;
}
