#include "app/support_log.h"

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

namespace SupportLog {

const char runMarker[] = "==== run started ";

namespace {

QMutex logMutex;
QFile *logFile = nullptr;
qint64 runBytes = 0;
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

// Writes one line to the file; called with logMutex held.
void writeLine(const QByteArray &line)
{
    if (!logFile)
        return;
    if (runBytes + line.size() > maxRunBytes) {
        const QByteArray cut = timestamp().toUtf8()
            + " The rest of this run's messages are left out of the log: it has reached its size limit.\n";
        logFile->write(cut);
        logFile->flush();
        delete logFile;
        logFile = nullptr;
        return;
    }
    runBytes += line.size();
    logFile->write(line);
    // Flushed at once: a run that crashes or is killed still leaves its lines.
    logFile->flush();
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&logMutex);
        QString text = withoutUrlPasswords(message);
        // Continuation lines are indented, so every line that starts at the
        // margin is a message with its timestamp.
        text.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
        writeLine(
            QStringLiteral("%1 %2 %3\n").arg(timestamp(), QLatin1String(typeName(type)), text).toUtf8());
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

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

    const qint64 room = maxFileBytes - maxRunBytes - 1024;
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
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;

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

    auto *file = new QFile(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        delete file;
        return;
    }
    {
        QMutexLocker locker(&logMutex);
        logFile = file;
        runBytes = 0;
        writeLine(QStringLiteral("%1%2, %3, process %4\n")
                      .arg(QLatin1String(runMarker), timestamp(),
                           QDir::toNativeSeparators(QCoreApplication::applicationFilePath()))
                      .arg(QCoreApplication::applicationPid())
                      .toUtf8());
    }
    previousHandler = qInstallMessageHandler(handleMessage);
}

} // namespace SupportLog
