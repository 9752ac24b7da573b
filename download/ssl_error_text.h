#ifndef SSL_ERROR_TEXT_H
#define SSL_ERROR_TEXT_H

#include <QString>
#include <QStringList>

// The text of the "SSL Errors" box: its first line, then one error a line.
QString sslErrorMessage(const QStringList &errorStrings);

#endif
