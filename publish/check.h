#ifndef CHECK_H
#define CHECK_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// updater-publish check: what the updater would be offered by a files
// directory or a live server, and why not. Returns the exit code.
int runCheck(const QStringList &arguments, const QString &archiver);

// The public keys given to --public-key (each a base64 line or a .pub file),
// each once, as parsePublicKeys reads them; why one is no key, or an empty
// string.
QString publicKeyLines(const QStringList &given, QByteArray *lines);

#endif
