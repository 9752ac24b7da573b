/*
 * Reads the version from a changelist's first line and vets it before it is used in a file name
 * and URL.
 */
#include "update/version_rules.h"

#include <QRegExp>
#include <QStringList>

namespace {

bool beginsWithDigit(const QString &line)
{
    QRegExp digits(QStringLiteral("^\\d+$"), Qt::CaseSensitive, QRegExp::RegExp);
    // Only the first character is tested; an empty line yields an empty string, which \d+ cannot
    // match.
    return line.mid(0, 1).indexOf(digits, 0) != -1;
}

} // namespace

bool offersUpdate(const QString &downloadedFirstLine, const QString &localFirstLine)
{
    return beginsWithDigit(downloadedFirstLine) && beginsWithDigit(localFirstLine)
        && downloadedFirstLine != localFirstLine;
}

QString versionText(const QString &downloadedFirstLine)
{
    // For example "1.4.2 [fixes]" gives "1.4.2"; only spaces go, so tabs stay for
    // unsafeVersionReason to reject.
    return downloadedFirstLine.split(QLatin1Char('['), Qt::KeepEmptyParts, Qt::CaseSensitive)
        .first()
        .remove(QLatin1Char(' '), Qt::CaseSensitive);
}

QString unsafeVersionReason(const QString &version)
{
    // The version becomes part of a file name in the download directory and of
    // the installer URL, so nothing in it may steer either.
    static const char *const forbidden[] = {"/", "\\", ":", "..", "?", "#", "%"};
    // The first forbidden text in list order is reported.
    for (const char *text : forbidden) {
        if (version.contains(QLatin1String(text)))
            return QStringLiteral("contains \"%1\"").arg(QLatin1String(text));
    }
    for (const QChar c : version) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return QStringLiteral("contains the character U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return QString();
}
