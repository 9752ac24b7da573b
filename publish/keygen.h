#ifndef KEYGEN_H
#define KEYGEN_H

#include <QString>
#include <QStringList>

// updater-publish keygen: a minisign key pair, NAME.key and NAME.pub in --out
// (NAME is --name, "updater" unless given); prints the public key line.
// Returns the exit code.
int runKeygen(const QStringList &arguments);

// Why --name cannot name the key files in --out (empty, a path, "." or ".."),
// or an empty string.
QString keyNameRefusal(const QString &name);

#endif
