#ifndef ARCHIVER_NAMES_H
#define ARCHIVER_NAMES_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The archiver's console program and codec library, compiled in under ":/exe/"
// and placed in the run's own directory for each unpack. Windows carries
// 7-Zip's "7z.exe" and "7z.dll"; elsewhere the same pair is p7zip's "7z" and "7z.so".
inline QString archiverProgramName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("7z.exe");
#else
    return QStringLiteral("7z");
#endif
}

inline QString archiverLibraryName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("7z.dll");
#else
    return QStringLiteral("7z.so");
#endif
}

// 7-Zip for Windows writes to a pipe in the OEM code page, which holds few of the
// letters a path may have; it is told to write UTF-8 instead. p7zip writes in the
// locale's encoding.
inline QStringList archiverOutputSwitches()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("-sccUTF-8")};
#else
    return {};
#endif
}

inline QString archiverOutputText(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    return QString::fromUtf8(bytes);
#else
    return QString::fromLocal8Bit(bytes);
#endif
}

// In the order they are placed: program first.
inline QStringList archiverFileNames()
{
    return {archiverProgramName(), archiverLibraryName()};
}

#endif
