/*
 * Stages additions, replacements and removals as hidden temporary files beside their targets, then
 * applies them all in one commit that undoes the renames already done if one fails. In a dry run,
 * each add call only records a PlannedChange; otherwise it appends a Staged entry to files, and
 * any failure clears files so nothing half-staged is kept. commit first copies each file about to
 * be replaced into a hidden backup, then places the entries in order; after a failed placement,
 * putBack walks the placed entries backwards. A process-wide atomic flag, set by interrupt() or a
 * signal handler, stops copies and refuses a commit before its first backup, but the renames never
 * look at it.
 */
#include "publish/staged_writes.h"

#include "publish/regular_file.h"
#include "rules/signature.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sodium.h>

#include <atomic>
#include <csignal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cstdio>
#endif

namespace {

// The buffer is reused for every read, and its size bounds how much is copied between two checks
// of the interrupt flag.
constexpr qint64 copyChunkBytes = 1024 * 1024;
// Atomic, so the store made in a signal handler and the reads in copy loops do not race.
std::atomic<bool> interruptFlag{false};

void onTerminationSignal(int)
{
    interruptFlag = true;
}

QString interruptedText()
{
    return QStringLiteral("interrupted");
}

QString linkRefusal(const QString &path)
{
    return QStringLiteral("%1 is a symbolic link; nothing is written through one (remove it)").arg(path);
}

// The user bits say what whoever runs this may do, not what the file allows.
QFileDevice::Permissions ownerGroupOther(QFileDevice::Permissions permissions)
{
    // For example, a file that is rw-r--r-- and owned by whoever runs this reports ReadUser and
    // WriteUser as well; clearing them leaves ReadOwner, WriteOwner, ReadGroup and ReadOther.
    return permissions & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// A hidden file beside path, so a server or a listing of the directory leaves it out.
std::unique_ptr<QTemporaryFile> hiddenFileBeside(const QString &path)
{
    const QFileInfo info(path);
    // QTemporaryFile replaces XXXXXX with random characters, so "app.zip" gets something like
    // ".app.zip.k3Qz9a" in the same directory, which keeps the later rename within one file
    // system.
    return std::make_unique<QTemporaryFile>(
        info.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
}

// Renames from over to, replacing a file (or a link, never what it points to) there.
QString renameOver(QTemporaryFile *from, const QString &to)
{
    // Closing first flushes the buffered bytes before the file changes names.
    from->close();
#ifdef Q_OS_WIN
    const bool renamed = ::MoveFileExW(
        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from->fileName()).utf16()),
        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()), MOVEFILE_REPLACE_EXISTING);
#else
    const bool renamed = ::rename(QFile::encodeName(from->fileName()).constData(),
                                  QFile::encodeName(to).constData())
        == 0;
#endif
    if (!renamed)
        return qt_error_string();
    // Its bytes are at the target now; the temporary name is no longer its to remove.
    from->setAutoRemove(false);
    return QString();
}

// Copies from into to in chunks, adding them to hash when one is given.
QString copyBytes(QFile &from, QFileDevice &to, const QString &toName, crypto_generichash_state *hash,
                  bool interruptible)
{
    // Allocated once at the full chunk size; each write sends only the got bytes just read.
    QByteArray chunk(int(copyChunkBytes), '\0');
    for (;;) {
        // Checked before every chunk, so an interrupted copy stops after at most one more
        // megabyte.
        if (interruptible && StagedWrites::interrupted())
            return interruptedText();
        const qint64 got = from.read(chunk.data(), chunk.size());
        if (got < 0)
            return QStringLiteral("%1 could not be read: %2").arg(from.fileName(), from.errorString());
        // A read of 0 is the end of the file; an empty source ends here with nothing written and
        // the hash unchanged.
        if (got == 0)
            return QString();
        // A short write counts as a failure; the hash is updated only after the bytes are written,
        // so the digest covers exactly what went into the copy.
        if (to.write(chunk.constData(), got) != got)
            return QStringLiteral("%1 could not be written: %2").arg(toName, to.errorString());
        if (hash)
            crypto_generichash_update(hash, reinterpret_cast<const unsigned char *>(chunk.constData()),
                                      size_t(got));
    }
}

} // namespace

QFileDevice::Permissions StagedWrites::readableByAll()
{
    // Equivalent to mode 0644.
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}

void StagedWrites::interrupt()
{
    interruptFlag = true;
}

bool StagedWrites::interrupted()
{
    return interruptFlag;
}

#ifdef Q_OS_WIN
void stopStagingOnTerminationSignals()
{
    // Only SIGINT and SIGTERM here, installed with std::signal; there is no SIGHUP to catch.
    for (int signalNumber : {SIGINT, SIGTERM})
        std::signal(signalNumber, onTerminationSignal);
}
#else
// Without SA_RESTART, so a read from the terminal returns when a signal comes
// instead of waiting on; every other wait is in steps that look at the flag.
void stopStagingOnTerminationSignals()
{
    // Zero-initialised, so sa_flags is 0 and SA_RESTART is not set.
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}
#endif

QString StagedWrites::stage(const QString &path, bool replaces, QFileDevice::Permissions permissions,
                            Staged **staged)
{
    const QFileInfo existing(path);
    // Like every failure here, this drops all entries staged so far, not only this one.
    if (existing.isSymLink()) {
        files.clear();
        return linkRefusal(path);
    }
    // A replacement ignores the permissions passed in: it takes the existing file's owner, group
    // and other bits, or 0644 when no file is there.
    if (replaces)
        permissions = existing.exists() ? ownerGroupOther(existing.permissions()) : readableByAll();
    // The pointer handed back through staged points into the vector, so it is valid only until the
    // next entry is added.
    files.emplace_back();
    Staged &added = files.back();
    added.target = path;
    added.replaces = replaces;
    added.newFile = hiddenFileBeside(path);
    // On failure the message uses the temporary file's error; clearing files deletes the temporary
    // files of earlier entries too, since they are still set to be removed automatically.
    if (!added.newFile->open() || !added.newFile->setPermissions(permissions)) {
        const QString failure
            = QStringLiteral("%1 could not be written: %2").arg(path, added.newFile->errorString());
        files.clear();
        return failure;
    }
    *staged = &added;
    return QString();
}

QString StagedWrites::plan(const QString &path, PlannedChange::Kind kind, qint64 bytes)
{
    const QFileInfo existing(path);
    // A removal renames the link itself aside, as the commit would.
    if (kind != PlannedChange::Kind::Remove && existing.isSymLink()) {
        changes.clear();
        return linkRefusal(path);
    }
    PlannedChange change;
    // A replacement of a name not yet taken is reported as an Add; for example, an absent
    // "index.html" gives Add with previousBytes -1.
    change.kind = kind == PlannedChange::Kind::Replace && !existing.exists() ? PlannedChange::Kind::Add
                                                                             : kind;
    change.name = existing.fileName();
    change.bytes = bytes;
    // -1 when nothing, or something other than a regular file, is there.
    change.previousBytes = existing.isFile() ? existing.size() : -1;
    changes.push_back(change);
    return QString();
}

QString StagedWrites::addNew(const QString &path, const QByteArray &bytes,
                             QFileDevice::Permissions permissions)
{
    if (dryRun)
        return plan(path, PlannedChange::Kind::Add, bytes.size());
    Staged *staged = nullptr;
    QString failure = stage(path, false, permissions, &staged);
    // A short write drops every staged entry, the same way a staging failure does.
    if (failure.isEmpty() && staged->newFile->write(bytes) != bytes.size()) {
        failure = QStringLiteral("%1 could not be written: %2").arg(path, staged->newFile->errorString());
        files.clear();
    }
    return failure;
}

QString StagedWrites::addReplacement(const QString &path, const QByteArray &bytes)
{
    if (dryRun)
        return plan(path, PlannedChange::Kind::Replace, bytes.size());
    Staged *staged = nullptr;
    // Empty permissions: stage works out a replacement's permissions itself.
    QString failure = stage(path, true, {}, &staged);
    if (failure.isEmpty() && staged->newFile->write(bytes) != bytes.size()) {
        failure = QStringLiteral("%1 could not be written: %2").arg(path, staged->newFile->errorString());
        files.clear();
    }
    return failure;
}

QString StagedWrites::addNewCopy(const QString &path, const QString &sourcePath,
                                 QFileDevice::Permissions permissions, QByteArray *digest)
{
    QFile source;
    // The source is opened even in a dry run, so an unreadable source fails in both modes alike.
    const QString unreadable = openRegularFile(sourcePath, &source);
    if (!unreadable.isEmpty())
        return unreadable;
    if (dryRun) {
        // The digest of the bytes a copy would hold, read as the copy would read them.
        const QString failure = fileDigest(sourcePath, digest);
        // The planned size is the opened source's size at this moment.
        return failure.isEmpty() ? plan(path, PlannedChange::Kind::Add, source.size()) : failure;
    }
    Staged *staged = nullptr;
    QString failure = stage(path, false, permissions, &staged);
    if (!failure.isEmpty())
        return failure;
    crypto_generichash_state hash;
    // Unkeyed BLAKE2b-512, fed in the same pass that writes the copy, so the digest describes the
    // bytes actually staged.
    crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    failure = copyBytes(source, *staged->newFile, path, &hash, true);
    if (!failure.isEmpty()) {
        files.clear();
        return failure;
    }
    // digest is resized to 64 bytes and filled only on success; after a failure it keeps its
    // previous contents.
    digest->resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&hash, reinterpret_cast<unsigned char *>(digest->data()),
                             size_t(digest->size()));
    return QString();
}

QString StagedWrites::addRemoval(const QString &path)
{
    // Checked even in a dry run; a failure clears both the staged files and the planned changes.
    if (!QFileInfo(path).isFile()) {
        files.clear();
        changes.clear();
        return QStringLiteral("%1 is not a file to remove").arg(path);
    }
    if (dryRun)
        return plan(path, PlannedChange::Kind::Remove, -1);
    // A removal entry has no newFile; nothing changes on disk until the commit moves the file
    // aside.
    files.emplace_back();
    files.back().target = path;
    files.back().removal = true;
    return QString();
}

QString StagedWrites::keepPrevious(Staged *staged)
{
    // A link put there since staging: what it points to is not copied in.
    if (QFileInfo(staged->target).isSymLink())
        return linkRefusal(staged->target);
    QFile current(staged->target);
    staged->previous = hiddenFileBeside(staged->target);
    QString failure;
    // Steps run in order and stop at the first failure: open the target, open a hidden backup with
    // the target's owner, group and other bits, then copy without looking at the interrupt flag.
    if (!current.open(QIODevice::ReadOnly))
        failure = current.errorString();
    else if (!staged->previous->open()
             || !staged->previous->setPermissions(ownerGroupOther(current.permissions())))
        failure = staged->previous->errorString();
    else
        failure = copyBytes(current, *staged->previous, staged->target, nullptr, false);
    // Put back with its time too, so a later upload sees nothing new.
    if (failure.isEmpty() && staged->previous->flush())
        staged->previous->setFileTime(current.fileTime(QFileDevice::FileModificationTime),
                                      QFileDevice::FileModificationTime);
    if (failure.isEmpty())
        return QString();
    return QStringLiteral("%1 could not be kept to put back: %2").arg(staged->target, failure);
}

QString StagedWrites::place(Staged *staged)
{
    if (staged->removal) {
        // Hidden like a staged file; the rename never replaces a file.
        const QFileInfo info(staged->target);
        // The suffix is a 32-bit random value written as 8 zero-padded hex digits, so "app.zip"
        // becomes something like ".app.zip.00c0ffee".
        const QString aside = info.dir().filePath(
            QStringLiteral(".%1.%2")
                .arg(info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // isFile is checked again because the target may have changed since addRemoval.
        if (!info.isFile() || QFileInfo::exists(aside) || !QDir().rename(staged->target, aside))
            return QStringLiteral("%1 could not be moved aside to remove it").arg(staged->target);
        staged->aside = aside;
        return QString();
    }
    if (staged->replaces) {
        const QString failure = renameOver(staged->newFile.get(), staged->target);
        if (failure.isEmpty())
            return QString();
        return QStringLiteral("%1 could not be renamed into place: %2").arg(staged->target, failure);
    }
    // The rename itself refuses a name taken too; this only words it.
    if (QFileInfo::exists(staged->target))
        return QStringLiteral("%1 already exists; it is never replaced").arg(staged->target);
    // QTemporaryFile::rename moves the staged bytes to the target name.
    if (!staged->newFile->rename(staged->target))
        return QStringLiteral("%1 could not be renamed into place: %2")
            .arg(staged->target, staged->newFile->errorString());
    // It now names the placed file, which must outlive this object.
    staged->newFile->setAutoRemove(false);
    return QString();
}

QStringList StagedWrites::putBack(size_t placed)
{
    QStringList notPutBack;
    while (placed > 0) {
        // Undoes entries placed-1 down to 0, in reverse order; for example, after a failure at
        // index 2 it undoes entry 1 and then entry 0. A failure is recorded and the loop goes on.
        Staged &staged = files[--placed];
        if (staged.removal) {
            if (!QDir().rename(staged.aside, staged.target))
                notPutBack << QStringLiteral("%1 (removed, could not be put back from %2)")
                                  .arg(staged.target, staged.aside);
        } else if (staged.previous) {
            const QString failure = renameOver(staged.previous.get(), staged.target);
            if (!failure.isEmpty())
                notPutBack << QStringLiteral("%1 (its previous version could not be put back: %2)")
                                  .arg(staged.target, failure);
        } else {
            QFile added(staged.target);
            if (!added.remove())
                notPutBack << QStringLiteral("%1 (new, could not be removed: %2)")
                                  .arg(staged.target, added.errorString());
        }
    }
    return notPutBack;
}

void StagedWrites::deleteRemoved()
{
    // Runs only after every rename has succeeded; a failed deletion is recorded in undeleted and
    // does not fail the commit.
    for (const Staged &staged : files) {
        if (!staged.removal)
            continue;
        QFile removed(staged.aside);
        if (!removed.remove())
            undeleted << QStringLiteral("%1 (%2)").arg(staged.aside, removed.errorString());
    }
}

QString StagedWrites::commit(QStringList *notPutBack)
{
    // Both result lists describe only this commit.
    notPutBack->clear();
    undeleted.clear();
    // The flag is checked only here, before any backup is taken; once this check passes, an
    // interrupt no longer stops the commit.
    if (interrupted()) {
        files.clear();
        return interruptedText();
    }
    for (Staged &staged : files) {
        // Backups are made only for replacements whose target is a file or a link; keepPrevious
        // then refuses a link.
        if (!staged.replaces || !(QFileInfo(staged.target).isFile() || QFileInfo(staged.target).isSymLink()))
            continue;
        const QString failure = keepPrevious(&staged);
        if (!failure.isEmpty()) {
            files.clear();
            return failure;
        }
    }
    // From here on the renames run to the end: a signal now is only noted.
    for (size_t i = 0; i < files.size(); ++i) {
        // Stops at the first failure, so entries from i onward have not been touched.
        const QString failure = place(&files[i]);
        if (!failure.isEmpty()) {
            *notPutBack = putBack(i);
            files.clear();
            return failure;
        }
    }
    // The moved-aside files are deleted only now, so a removal can still be undone until every
    // rename has succeeded.
    deleteRemoved();
    files.clear();
    return QString();
}
