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

#endif
