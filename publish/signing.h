#ifndef SIGNING_H
#define SIGNING_H

#include <QByteArray>
#include <QString>

struct SecretKey;

// The trusted comment minisign writes by default for a file served as name.
QByteArray trustedCommentFor(const QString &servedName, qint64 timestamp);

// A prehashed ("ED") minisign signature file of the file at path, its trusted
// comment naming servedName. Returns an empty string on success, else why not.
QString signFile(const QString &path, const QString &servedName, const SecretKey &key, qint64 timestamp,
                 QByteArray *signatureFile);

#endif
