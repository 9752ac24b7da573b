#ifndef ZIP7Z_H
#define ZIP7Z_H

#include <QObject>
#include <QString>

// The archiver operations; never instantiated.
class Zip7z : public QObject
{
    Q_OBJECT

public:
    Zip7z() = delete;

    // Places the compiled-in archiver files in directory (made when missing)
    // where they are missing or differ from the compiled-in ones. Returns false,
    // with the reason in failure, when a file there cannot be made identical.
    static bool checkFiles(const QString &directory, QString *failure);

    // Unpacks the archive into destinationDir with the compiled-in archiver,
    // placed in and run from archiverDir, as the zip or 7z archive its first
    // bytes say it is; anything else is refused before the archiver is placed.
    // outputText receives what the archiver printed. Returns false, with the
    // reason in failure, unless the archiver ran to a clean end (exit code 0).
    static bool extract(const QString &archivePath, const QString &destinationDir, const QString &archiverDir,
                        QString *outputText, QString *failure);
};

#endif
