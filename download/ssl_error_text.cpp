/*
 * Joins the SSL error texts, one a line, under a translated first line.
 */
#include "download/ssl_error_text.h"

#include <QCoreApplication>

QString sslErrorMessage(const QStringList &errorStrings)
{
    return QCoreApplication::translate("Update", "One or more SSL errors has occurred:\n%1")
        .arg(errorStrings.join(QLatin1Char('\n')));
}
