#ifndef UTC_TEXT_H
#define UTC_TEXT_H

#include <QString>

// A time (seconds since 1970) in UTC as the vendor and the support log read
// it: "2027-01-13T17:00:00Z".
QString utcText(qint64 seconds);

#endif
