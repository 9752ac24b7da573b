/*
 * Extracts the release notes shown for a changelist: the bracketed text of its first line, then
 * the lines after it up to the next version entry. Control characters are dropped and blank lines
 * trimmed from both ends. The result is capped in lines and UTF-8 bytes, ending with a cut mark
 * when anything is left out.
 */
#include "rules/release_notes.h"

#include "rules/version_rules.h"

#include <QStringList>

namespace {

const QString cutMark = QStringLiteral("…");

QStringList normalisedLines(const QByteArray &changelist)
{
    QString text = QString::fromUtf8(changelist);
    // CRLF is replaced first so that it becomes one line feed, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// Server text goes into a widget: no control characters but tab reach it.
QString withoutControlCharacters(const QString &line)
{
    QString kept;
    for (const QChar c : line) {
        const ushort u = c.unicode();
        // Keeps tab, printable ASCII and everything above 0x9f, dropping C0 controls, DEL and C1
        // controls from 0x80 to 0x9f.
        if (u == '\t' || (u >= 0x20 && u < 0x7f) || u > 0x9f)
            kept += c;
    }
    return kept;
}

bool isBlank(const QString &line)
{
    return line.trimmed().isEmpty();
}

int utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

// The longest beginning of line within budget UTF-8 bytes, never half a
// surrogate pair.
QString beginningWithin(const QString &line, int budget)
{
    int end = 0;
    int bytes = 0;
    while (end < line.size()) {
        // A high surrogate at the very end, with no partner, is measured alone.
        const int length = line.at(end).isHighSurrogate() && end + 1 < line.size() ? 2 : 1;
        const int size = utf8Size(line.mid(end, length));
        if (bytes + size > budget)
            break;
        bytes += size;
        end += length;
    }
    return line.left(end);
}

QString capped(const QStringList &lines)
{
    const QString whole = lines.join(QLatin1Char('\n'));
    // Text within both limits is returned untouched, with no cut mark.
    if (lines.size() <= releaseNotesMaxLines && utf8Size(whole) <= releaseNotesMaxBytes)
        return whole;
    QStringList kept;
    // The budget starts with the cut mark's bytes, and each kept line also counts its line feed.
    int bytes = utf8Size(cutMark);
    for (const QString &line : lines) {
        // One line is left for the cut mark: with a limit of N lines, at most N - 1 kept lines
        // come before it.
        if (kept.size() + 1 >= releaseNotesMaxLines)
            break;
        const int size = utf8Size(line) + 1; // and its line feed
        if (bytes + size > releaseNotesMaxBytes) {
            // One byte is kept back for the part's own line feed; an empty part is dropped.
            const QString part = beginningWithin(line, releaseNotesMaxBytes - bytes - 1);
            if (!part.isEmpty())
                kept << part;
            break;
        }
        kept << line;
        bytes += size;
    }
    kept << cutMark;
    return kept.join(QLatin1Char('\n'));
}

} // namespace

bool beginsVersionEntry(const QString &line)
{
    int end = 0;
    // The first word ends at a space, tab or '[', so "3.2.1[Faster start]" yields "3.2.1".
    while (end < line.size() && line.at(end) != QLatin1Char(' ') && line.at(end) != QLatin1Char('\t')
           && line.at(end) != QLatin1Char('['))
        ++end;
    const QString word = line.left(end);
    return isUsableVersion(word);
}

QString bracketedNotes(const QString &firstLine)
{
    const int open = firstLine.indexOf(QLatin1Char('['));
    if (open < 0)
        return QString();
    // Nested brackets are counted: "[a [b] c]" gives "a [b] c"; an unclosed bracket gives the rest
    // of the line.
    int depth = 1;
    for (int i = open + 1; i < firstLine.size(); ++i) {
        if (firstLine.at(i) == QLatin1Char('['))
            ++depth;
        else if (firstLine.at(i) == QLatin1Char(']') && --depth == 0)
            return firstLine.mid(open + 1, i - open - 1);
    }
    return firstLine.mid(open + 1);
}

QString releaseNotes(const QByteArray &changelist)
{
    const QStringList lines = normalisedLines(changelist);
    // split yields at least one element even for empty text, so first() has a line to read.
    QStringList notes{bracketedNotes(lines.first())};
    // Stops at the first later line that begins a version entry.
    for (int i = 1; i < lines.size() && !beginsVersionEntry(lines.at(i)); ++i)
        notes << lines.at(i);
    for (QString &line : notes)
        line = withoutControlCharacters(line);
    while (!notes.isEmpty() && isBlank(notes.first()))
        notes.removeFirst();
    while (!notes.isEmpty() && isBlank(notes.last()))
        notes.removeLast();
    return capped(notes);
}
