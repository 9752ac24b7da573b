#ifndef SUPPORT_LOG_H
#define SUPPORT_LOG_H

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

// The program has no console on Windows, so its debug stream would reach
// nobody. Every run therefore also appends that stream, each line with a
// timestamp, to a log file in the user's local application-data location.
// The file keeps the last few runs and stays under 1 MiB.
namespace SupportLog {

// Most runs the file holds, this one included.
constexpr int maxRuns = 5;
// Debug lines are detail: what one run may write of them. The rest go to stderr only.
constexpr qint64 maxRunDebugBytes = 192 * 1024;
// Info, warning and error lines tell what went wrong and how the run ended, so
// they are kept however much detail came first; this cap only stops a run that
// goes wild from growing the file without bound.
constexpr qint64 maxRunOtherBytes = 256 * 1024;
// The most one run writes: both shares, its first line and the notes that a share ran out.
constexpr qint64 maxRunBytes = maxRunDebugBytes + maxRunOtherBytes + 1024;
// The file never reaches this size, but for runs started while another was
// under way, which append without trimming (at most maxRunBytes each).
constexpr qint64 maxFileBytes = 1024 * 1024;

// Messages of this category reach stderr but not the file: detail too bulky
// to keep, such as every line of a listing.
Q_DECLARE_LOGGING_CATEGORY(streamOnly)

// Debug lines whose message is a bare value (a path, "true") name what the
// value is in the file, which a user sends to support, and nowhere else:
// there the line reads "<label>: <value>", the label being the category's name
// after "updater.value." with '-' read as a blank, while stderr shows the value
// alone, as for a plain qDebug() line.
Q_DECLARE_LOGGING_CATEGORY(savedListing)
Q_DECLARE_LOGGING_CATEGORY(installedChangelist)
Q_DECLARE_LOGGING_CATEGORY(archiverFile)
Q_DECLARE_LOGGING_CATEGORY(archiverSource)
Q_DECLARE_LOGGING_CATEGORY(archiverFileWritten)
Q_DECLARE_LOGGING_CATEGORY(archiverOutput)
Q_DECLARE_LOGGING_CATEGORY(unpackedInto)
Q_DECLARE_LOGGING_CATEGORY(savedFile)

// What a run has written to the file so far.
struct RunShares
{
    qint64 debugBytes = 0;
    qint64 otherBytes = 0;
    bool debugLeftOut = false; // the debug share ran out
};

// What the file gets for a message: the line, a note that the run's debug
// lines are left out from now on (once), a note that its last share ran out
// (after which the file is closed for the run), or nothing.
enum class Entry { Line, DebugNote, EndNote, Nothing };
Entry entryFor(QtMsgType type, qint64 lineBytes, const RunShares &written);

// Every run in the file begins with a line that starts with this.
extern const char runMarker[];

// Opens the log for this run and adds it to the toolkit's message handling; the
// handler that was installed before (the default one, which writes to stderr
// with QT_MESSAGE_PATTERN) receives every message too. Call once, after the
// application object exists (the location is named after the application).
void start();

// The log file of this application, whether or not it exists yet.
QString filePath();

// The runs of an existing log worth keeping before a new run of at most
// maxRunBytes is added: at most maxRuns - 1 of the newest, with room left for
// the new one under maxFileBytes.
QByteArray keptRuns(const QByteArray &previous);

// text with the password part of every URL's user information removed, so a
// message that carries a URL with credentials never puts the password in the file.
QString withoutUrlPasswords(const QString &text);

} // namespace SupportLog

#endif
