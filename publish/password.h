#ifndef PASSWORD_H
#define PASSWORD_H

#include <QByteArray>
#include <QString>

// Where a secret key's password comes from. Each returns an empty string on
// success, else the reason in words; the password is never echoed or logged.

// The first line of the file, without its line end.
QString passwordFromFile(const QString &path, QByteArray *password);

// Asked on the controlling terminal with echo off; confirmed (asked twice)
// when a new key is made.
QString passwordFromTerminal(bool confirm, QByteArray *password);

struct SecretKey;

// Reads the minisign secret key at keyPath; an encrypted one with the password
// from the first line of passwordPath, or asked on the terminal when
// passwordPath is empty. The reason names the key file.
QString readSecretKey(const QString &keyPath, const QString &passwordPath, SecretKey *key);

#endif
