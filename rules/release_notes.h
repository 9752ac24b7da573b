#ifndef RELEASE_NOTES_H
#define RELEASE_NOTES_H

#include <QByteArray>
#include <QString>

// The most of a version's notes the prompt shows (UTF-8 bytes, line feeds
// included, and lines); a cut ends in a last line "…".
constexpr int releaseNotesMaxBytes = 8 * 1024;
constexpr int releaseNotesMaxLines = 60;

// Whether a changelist line begins a version's entry: its first word, up to a
// blank or "[", begins with a digit and is a version text the updater takes.
// The publishing tool writes every entry so, and refuses notes lines that do.
bool beginsVersionEntry(const QString &line);

// The notes part of a first line: after its first "[" up to the "]" that
// closes it (brackets inside pair up), or to the line end when none does.
QString bracketedNotes(const QString &firstLine);

// The newest version's notes, as plain text with line feeds: the first line's
// bracketed notes and the lines below up to the next version entry. Control
// characters but tab are removed, blank lines at either end dropped, the rest
// capped as above. Empty when the changelist has none.
QString releaseNotes(const QByteArray &changelist);

#endif
