/*
 * Formats seconds since the epoch as an ISO 8601 text in UTC.
 */
#include "rules/utc_text.h"

#include <QDateTime>

QString utcText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}
