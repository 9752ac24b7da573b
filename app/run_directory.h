#ifndef RUN_DIRECTORY_H
#define RUN_DIRECTORY_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class ProcessLock;

// The directory of one run: made fresh with a random name inside the download
// directory, open to the running user only, so no other local user can place,
// replace or read anything the run saves, unpacks or starts. Everything in it
// is removed when the run ends, except what the run has chosen to keep: the
// unpacked installer the started product runs from, or a partly downloaded
// installer and its record for the next run to continue. While the run lives
// it holds a lock inside (lock/process_lock.h), which tells the sweep of
// another run's start (app/stale_runs.h) to leave the directory alone; the
// system drops it if the run is killed.
class RunDirectory
{
public:
    // Every run directory is named this and six random letters or digits.
    inline static const QString namePrefix = QStringLiteral("updater-");
    inline static const QString lockFileName = QStringLiteral("run.lock");

    // Nullptr with the reason in failure when no directory could be made.
    static std::unique_ptr<RunDirectory> create(const QString &parent, QString *failure);
    // Removes what is not kept, and only then lets go of the lock: another
    // run's sweep never finds the directory unlocked with more in it than is kept.
    ~RunDirectory();

    QString path() const;

    // Keeps this entry (a directory or a file) of the run directory when the run ends.
    void keep(const QString &entry);

private:
    explicit RunDirectory(const QString &parent);

    QTemporaryDir dir;
    std::unique_ptr<ProcessLock> lock;
    QStringList kept;
};

#endif
