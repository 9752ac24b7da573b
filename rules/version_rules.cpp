/*
 * Reads version lines from changelists, checks them and orders versions. A changelist's first line
 * is cut at its line feed and stripped of CR and LF. versionText() then keeps what comes before
 * the first "[" without spaces, and isUsableVersion() lets through only versions that begin with a
 * digit and pass unsafeVersionReason(). compareVersions() splits at dots and compares the numeric
 * part of each component, which the helpers in the anonymous namespace do without overflow.
 */
#include "rules/version_rules.h"

#include <QRegExp>
#include <QStringList>

namespace {

// Tests the UTF-16 code unit against ASCII ranges, so letters outside ASCII are refused.
bool isVersionCharacter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-'
        || u == '_' || u == '+';
}

// Counts ASCII digits from the start: "12rc" gives 2 and "rc1" gives 0.
int leadingDigits(const QString &component)
{
    int n = 0;
    while (n < component.size() && component.at(n) >= QLatin1Char('0') && component.at(n) <= QLatin1Char('9'))
        ++n;
    return n;
}

// Decimal digit strings of any length, compared by value without overflow.
int compareNumbers(QString a, QString b)
{
    // Leading zeros are stripped, but one digit is always kept, so "000" becomes "0" and not an
    // empty string.
    while (a.size() > 1 && a.startsWith(QLatin1Char('0')))
        a.remove(0, 1);
    while (b.size() > 1 && b.startsWith(QLatin1Char('0')))
        b.remove(0, 1);
    // Once zeros are stripped, the longer string is the larger number; "0010" against "9" is "10"
    // against "9", so 1 is returned.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // At equal length, comparing digit strings as text gives numeric order.
    return a.compare(b);
}

VersionOrder orderOf(int comparison)
{
    if (comparison < 0)
        return VersionOrder::Lower;
    return comparison > 0 ? VersionOrder::Greater : VersionOrder::Equal;
}

} // namespace

QString changelistFirstLine(const QByteArray &changelist)
{
    // The line feed is kept in the slice and removed by withoutLineEnd, which also drops a CR
    // before it; a buffer with no LF is read whole.
    const int end = changelist.indexOf('\n');
    return withoutLineEnd(QString::fromUtf8(end < 0 ? changelist : changelist.left(end + 1)));
}

QString withoutLineEnd(const QString &line)
{
    int end = line.size();
    // Removes any run of trailing CR and LF characters, in any order.
    while (end > 0 && (line.at(end - 1) == QLatin1Char('\n') || line.at(end - 1) == QLatin1Char('\r')))
        --end;
    return line.left(end);
}

bool beginsWithDigit(const QString &text)
{
    QRegExp digits(QStringLiteral("^\\d+$"), Qt::CaseSensitive, QRegExp::RegExp);
    // Only the first character is tested against the pattern; for empty text mid() is empty, the
    // "+" finds no digit, and the result is false.
    return text.mid(0, 1).indexOf(digits, 0) != -1;
}

bool isUsableVersion(const QString &version)
{
    return beginsWithDigit(version) && unsafeVersionReason(version).isEmpty();
}

bool offersUpdate(const QString &downloadedFirstLine, const QString &localFirstLine)
{
    return beginsWithDigit(downloadedFirstLine) && beginsWithDigit(localFirstLine)
        && downloadedFirstLine != localFirstLine;
}

QString versionText(const QString &downloadedFirstLine)
{
    // split() always returns at least one part, so first() is safe even with no "["; "3.2.1
    // [notes]" gives "3.2.1". Only spaces are removed, not tabs.
    return downloadedFirstLine.split(QLatin1Char('['), Qt::KeepEmptyParts, Qt::CaseSensitive)
        .first()
        .remove(QLatin1Char(' '), Qt::CaseSensitive);
}

bool isChangelistFirstLine(const QString &downloadedFirstLine)
{
    return beginsWithDigit(downloadedFirstLine) && isUsableVersion(versionText(downloadedFirstLine));
}

QString unsafeVersionReason(const QString &version)
{
    // The version becomes part of a file name in the run directory, of the
    // installer URL and of the archiver's command line (where "*" and "?" are
    // wildcards), so it is held to a plain set of characters.
    for (const QChar c : version) {
        // Reports the first offending character with four lowercase hex digits; a space gives
        // "U+0020".
        if (!isVersionCharacter(c))
            return QStringLiteral("contains the character U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    // Checked after the characters, since single dots are allowed.
    if (version.contains(QLatin1String("..")))
        return QStringLiteral("contains \"..\"");
    return QString();
}

VersionOrder compareVersions(const QString &offered, const QString &installed)
{
    const QStringList a = offered.split(QLatin1Char('.'));
    const QStringList b = installed.split(QLatin1Char('.'));
    // Identical components are skipped without being parsed, so "3.rc.1" equals itself even though
    // "rc" has no leading number.
    for (int i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i])
            continue;
        const int digitsA = leadingDigits(a[i]);
        const int digitsB = leadingDigits(b[i]);
        if (digitsA == 0 || digitsB == 0)
            return VersionOrder::Incomparable;
        // "3.10" against "3.9" compares 10 with 9 and gives Greater.
        int comparison = compareNumbers(a[i].left(digitsA), b[i].left(digitsB));
        if (comparison == 0)
            comparison = a[i].mid(digitsA).compare(b[i].mid(digitsB));
        if (comparison != 0)
            return orderOf(comparison);
    }
    // All shared components equal: the version with more components is greater, so "3.2.1" against
    // "3.2" gives Greater.
    return orderOf(a.size() - b.size());
}
