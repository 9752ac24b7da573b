#include "publish/first_line.h"

#include "rules/version_rules.h"

bool beginsLikeAVersion(const QString &firstLine)
{
    // offersUpdate needs a digit at the start of both lines and lines that
    // differ, so against the line with one more character it tests the digit.
    return offersUpdate(firstLine, firstLine + QLatin1Char('x'));
}
