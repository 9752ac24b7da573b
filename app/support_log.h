#ifndef SUPPORT_LOG_H
#define SUPPORT_LOG_H

#include <QByteArray>
#include <QString>

// The program has no console on Windows, so its debug stream would reach
// nobody. Every run therefore also appends that stream, each line with a
// timestamp, to a log file in the user's local application-data location.
// The file keeps the last few runs and stays under 1 MiB.
namespace SupportLog {

// Most runs the file holds, this one included.
constexpr int maxRuns = 5;
// What one run may write; the rest of its stream goes to stderr only.
constexpr qint64 maxRunBytes = 192 * 1024;
// The file never reaches this size.
constexpr qint64 maxFileBytes = 1024 * 1024;

// Every run in the file begins with a line that starts with this.
extern const char runMarker[];

// Opens the log for this run and adds it to the toolkit's message handling; the
// handler that was installed before (the default one, which writes to stderr
// with QT_MESSAGE_PATTERN) still receives every message. Call once, after the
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
