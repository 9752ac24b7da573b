#ifndef COST_SEAM_H
#define COST_SEAM_H

#include <QtGlobal>
#include <optional>

// Windows test builds only (updater_config's COST_SEAM): the connection's
// NLM_CONNECTION_COST flags taken from UPDATER_TEST_COST_FLAGS, since the
// Network List Manager under Wine always answers unrestricted. Every other
// build: none, and the system is asked.
std::optional<quint32> costSeamFlags();

#endif
