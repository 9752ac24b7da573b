#ifndef KEYGEN_H
#define KEYGEN_H

#include <QStringList>

// updater-publish keygen: a minisign key pair, updater.key and updater.pub in
// --out; prints the public key line. Returns the exit code.
int runKeygen(const QStringList &arguments);

#endif
