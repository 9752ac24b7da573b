#include "publish/first_line.h"

#include "rules/version_rules.h"

QString changelistFirstLine(const QByteArray &changelist)
{
    const int end = changelist.indexOf('\n');
    return withoutLineEnd(QString::fromUtf8(end < 0 ? changelist : changelist.left(end + 1)));
}

bool beginsLikeAVersion(const QString &firstLine)
{
    // offersUpdate needs a digit at the start of both lines and lines that
    // differ, so against the line with one more character it tests the digit.
    return offersUpdate(firstLine, firstLine + QLatin1Char('x'));
}
