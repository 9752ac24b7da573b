#ifndef STAGED_WRITES_H
#define STAGED_WRITES_H

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <memory>
#include <vector>

// One change a dry run reports instead of making it.
struct PlannedChange
{
    enum class Kind { Add, Replace, Remove };
    Kind kind = Kind::Add;
    QString name;              // the file's name in its directory
    qint64 bytes = -1;         // the size written; -1 for a removal
    qint64 previousBytes = -1; // the size of the file replaced or removed
};

// Files written under temporary names in their directory first and renamed into
// place together at the end, and files removed with them, so a refused, failed
// or interrupted run leaves the directory as it was. Renames go in the order the files were added.
// The directory may be one others can write to: nothing is ever written
// through a symbolic link. A link at a name to write, found when staging or
// committing, is refused, and no rename follows one.
class StagedWrites
{
public:
    // A dry run stages nothing: each add only notes the change (planned())
    // after the checks that need no writing, and nothing is ever committed.
    explicit StagedWrites(bool dryRun = false)
        : dryRun(dryRun)
    { }

    // Owner writes, everyone reads: what a web server serves, a public key.
    static QFileDevice::Permissions readableByAll();

    // Each returns an empty string on success, else why not; after a failure
    // nothing staged is kept.
    // A new file never replaces one: the commit fails when its name has been
    // taken meanwhile. permissions are set before a byte is written.
    QString addNew(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions);
    // A new file holding a copy of sourcePath; its BLAKE2b-512 goes to digest,
    // so the caller can tell the bytes written are the bytes it checked and signed.
    QString addNewCopy(const QString &path, const QString &sourcePath, QFileDevice::Permissions permissions,
                       QByteArray *digest);
    // Takes the place of the file of that name, if any, keeping its permissions
    // (a new one is readable by all).
    QString addReplacement(const QString &path, const QByteArray &bytes);
    // Removes the file: the commit renames it aside under a hidden name, so it
    // can be put back, and deletes it once every rename has succeeded.
    QString addRemoval(const QString &path);

    // When a rename fails, the files renamed before it are put back: replaced
    // ones from copies of their previous bytes kept until the end, new ones
    // removed. Whatever could not be put back is named in notPutBack, with why.
    QString commit(QStringList *notPutBack);
    // After a commit that succeeded: files moved aside for removal that could
    // not be deleted, with why. They stay hidden, so they are not served.
    QStringList notDeleted() const { return undeleted; }
    // Drops everything staged; nothing is renamed.
    void discard() { files.clear(); }
    const std::vector<PlannedChange> &planned() const { return changes; }

    // Set from a signal handler: staging stops and nothing is renamed.
    static void interrupt();
    static bool interrupted();

private:
    struct Staged
    {
        QString target;
        std::unique_ptr<QTemporaryFile> newFile;  // the bytes to place
        bool replaces = false;                    // for addReplacement
        std::unique_ptr<QTemporaryFile> previous; // the replaced file's bytes, to put back
        bool removal = false;                     // for addRemoval
        QString aside;                            // where a removed file waits until the end
    };

    QString stage(const QString &path, bool replaces, QFileDevice::Permissions permissions, Staged **staged);
    QString keepPrevious(Staged *staged);
    static QString place(Staged *staged);
    QStringList putBack(size_t placed);
    void deleteRemoved();
    QString plan(const QString &path, PlannedChange::Kind kind, qint64 bytes);

    bool dryRun = false;
    std::vector<PlannedChange> changes;
    std::vector<Staged> files;
    QStringList undeleted;
};

// SIGINT, SIGTERM and SIGHUP only set the flag above from now on.
void stopStagingOnTerminationSignals();

#endif
