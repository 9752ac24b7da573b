#ifndef INSTALL_ID_H
#define INSTALL_ID_H

#include <QByteArray>

// This install's random identifier (32 hex digits), kept for the user in the
// cache directory (cache/user_cache.h) as "install-id": what places it in a
// release's staged rollout (rules/rollout_rules.h). Made at its first use.
// Without a cache to keep it in, a new one each run.
QByteArray installId();

// Whether text is an identifier as installId makes them.
bool isInstallId(const QByteArray &text);

#endif
