#include "app/support_log.h"

#include "lock/process_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>

namespace SupportLog {

Q_LOGGING_CATEGORY(streamOnly, "updater.stream-only")

Q_LOGGING_CATEGORY(savedListing, "updater.value.saved-listing")
Q_LOGGING_CATEGORY(installedChangelist, "updater.value.installed-changelist")
Q_LOGGING_CATEGORY(archiverFile, "updater.value.archiver-file")
Q_LOGGING_CATEGORY(archiverSource, "updater.value.archiver-copied-from")
Q_LOGGING_CATEGORY(archiverFileWritten, "updater.value.archiver-file-written")
Q_LOGGING_CATEGORY(archiverOutput, "updater.value.archiver-output")
Q_LOGGING_CATEGORY(unpackedInto, "updater.value.unpacked-into")
Q_LOGGING_CATEGORY(savedFile, "updater.value.saved-file")

const char runMarker[] = "==== run started ";

namespace {

const char valueCategoryPrefix[] = "updater.value.";

QMutex logMutex;
QFile *logFile = nullptr;
RunShares shares;
QtMessageHandler previousHandler = nullptr;

const char *typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

QString timestamp()
{
    QDateTime now = QDateTime::currentDateTime();
    now.setOffsetFromUtc(now.offsetFromUtc());
    return now.toString(Qt::ISODateWithMs);
}

QByteArray note(const char *text)
{
    return timestamp().toUtf8() + ' ' + text + '\n';
}

// Writes one message's line to the file; called with logMutex held.
void writeLine(QtMsgType type, const QByteArray &line)
{
    if (!logFile)
        return;
    // Another run may have added lines since (Windows appends at the place
    // the file was opened at, not at its end).
    logFile->seek(logFile->size());
    switch (entryFor(type, line.size(), shares)) {
    case Entry::Line:
        logFile->write(line);
        (type == QtDebugMsg ? shares.debugBytes : shares.otherBytes) += line.size();
        break;
    case Entry::DebugNote:
        logFile->write(note("Further debug messages of this run are left out of the log: they have "
                            "reached their size limit. Its other messages are still written."));
        shares.debugLeftOut = true;
        break;
    case Entry::EndNote:
        logFile->write(note("The rest of this run's messages are left out of the log: it has reached "
                            "its size limit."));
        delete logFile;
        logFile = nullptr;
        return;
    case Entry::Nothing:
        return;
    }
    // Flushed at once: a run that crashes or is killed still leaves its lines.
    logFile->flush();
}

// What the file says a message of category is about: "" for most categories,
// the label of a value category.
QString labelOf(const char *category)
{
    const int prefixLength = int(qstrlen(valueCategoryPrefix));
    if (!category || qstrncmp(category, valueCategoryPrefix, prefixLength) != 0)
        return QString();
    return QString::fromLatin1(category + prefixLength).replace(QLatin1Char('-'), QLatin1Char(' '));
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString label = labelOf(context.category);
    if (!context.category || qstrcmp(context.category, streamOnly().categoryName()) != 0) {
        QMutexLocker locker(&logMutex);
        QString text = withoutUrlPasswords(message);
        if (!label.isEmpty())
            text.prepend(label + QLatin1String(": "));
        // Continuation lines are indented, so every line that starts at the
        // margin is a message with its timestamp.
        text.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
        writeLine(
            type,
            QStringLiteral("%1 %2 %3\n").arg(timestamp(), QLatin1String(typeName(type)), text).toUtf8());
    }
    if (!previousHandler)
        return;
    if (label.isEmpty()) {
        previousHandler(type, context, message);
        return;
    }
    // On stderr a value line is a plain debug line: no category before it.
    const QMessageLogContext plain(context.file, context.line, context.function, "default");
    previousHandler(type, plain, message);
}

} // namespace

Entry entryFor(QtMsgType type, qint64 lineBytes, const RunShares &written)
{
    if (type == QtDebugMsg) {
        if (written.debugLeftOut)
            return Entry::Nothing;
        return written.debugBytes + lineBytes > maxRunDebugBytes ? Entry::DebugNote : Entry::Line;
    }
    return written.otherBytes + lineBytes > maxRunOtherBytes ? Entry::EndNote : Entry::Line;
}

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/updater.log");
}

QByteArray keptRuns(const QByteArray &previous)
{
    // Offsets of the runs' first lines, oldest first.
    const QByteArray marker(runMarker);
    QList<int> starts;
    if (previous.startsWith(marker))
        starts << 0;
    for (int at = previous.indexOf("\n" + marker); at >= 0; at = previous.indexOf("\n" + marker, at + 1))
        starts << at + 1;
    if (starts.isEmpty())
        return QByteArray(); // not a log this program wrote

    // Less one byte for the line break a cut-off last run is given.
    const qint64 room = maxFileBytes - maxRunBytes - 1;
    int first = starts.size() > maxRuns - 1 ? starts.size() - (maxRuns - 1) : 0;
    while (first < starts.size() && previous.size() - starts.at(first) > room)
        ++first;
    if (first == starts.size())
        return QByteArray();
    QByteArray kept = previous.mid(starts.at(first));
    if (!kept.endsWith('\n'))
        kept += '\n';
    return kept;
}

QString withoutUrlPasswords(const QString &text)
{
    // scheme://user:password@  ->  scheme://user@
    static const QRegularExpression userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^\\s/?#@:]*):[^\\s/?#@]*@"));
    QString result = text;
    result.replace(userInfo, QStringLiteral("\\1@"));
    return result;
}

void start()
{
    // Also when the file cannot be written: only through it do value lines
    // reach stderr as plain debug lines.
    previousHandler = qInstallMessageHandler(handleMessage);
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;

    // Trimming replaces the file, so a run that started earlier and still
    // writes to it would lose its lines (or, on Windows, keep this run from
    // logging at all): only the run that holds this lock trims, for as long
    // as it lives; a run started meanwhile only appends.
    static std::unique_ptr<ProcessLock> trimLock;
    trimLock = std::make_unique<ProcessLock>(path + QStringLiteral(".lock"));
    if (trimLock->tryLock() != ProcessLock::Attempt::Held) {
        QFile existing(path);
        QByteArray previous;
        if (existing.open(QIODevice::ReadOnly)) {
            // A file this program wrote is never larger; anything larger is not kept.
            if (existing.size() <= maxFileBytes)
                previous = existing.readAll();
            existing.close();
        }
        QSaveFile trimmed(path);
        if (!trimmed.open(QIODevice::WriteOnly))
            return;
        trimmed.write(keptRuns(previous));
        if (!trimmed.commit())
            return;
    }

    auto *file = new QFile(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        delete file;
        return;
    }
    QMutexLocker locker(&logMutex);
    logFile = file;
    shares = RunShares();
    writeLine(QtInfoMsg,
              QStringLiteral("%1%2, %3, process %4\n")
                  .arg(QLatin1String(runMarker), timestamp(),
                       QDir::toNativeSeparators(QCoreApplication::applicationFilePath()))
                  .arg(QCoreApplication::applicationPid())
                  .toUtf8());
}

} // namespace SupportLog
