/*
 * Matches lines of a server directory listing against file names, removing every white-space
 * character from the line first so that spacing inside the HTML markup never blocks a match.
 */
#include "update/listing_match.h"

#include <QRegExp>

QString withoutWhiteSpace(const QString &line)
{
    return QString(line).remove(QRegExp(QStringLiteral("\\s"), Qt::CaseSensitive, QRegExp::RegExp));
}

bool isChangelistLine(const QString &line, const QString &changelistName)
{
    const QString searchText = changelistName + QStringLiteral("</a>");
    // The name must be followed directly by "</a>", compared without regard to case, so "Name
    // </a>" matches too.
    return withoutWhiteSpace(line).indexOf(searchText, 0, Qt::CaseInsensitive) != -1;
}

bool isInstallerLine(const QString &line, const QString &installerBaseName)
{
    return withoutWhiteSpace(line).indexOf(installerBaseName, 0, Qt::CaseSensitive) != -1;
}
