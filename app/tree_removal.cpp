/*
 * Removes a directory's contents without ever going more than two levels deep, and meters a sweep
 * with SweepBudget. removeContents works in rounds over the top level: plain files and links are
 * removed, and the children of each top directory are removed or, when they are directories,
 * renamed to the top under fresh ".removing-N" names; then the emptied directory goes. Rounds
 * repeat until nothing stays or a round changes nothing. Before each entry it touches, it takes
 * one Entry from the budget, which checks its counts and clock against SweepLimits through
 * sweepLimitFor and remembers the first limit that refused.
 */
#include "app/tree_removal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Hidden and system entries are included, so a dotfile can never keep its directory from being
// removed.
constexpr QDir::Filters everyEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

bool isLink(const QFileInfo &entry)
{
    // Junctions count as links, so removal never enters their target.
    return entry.isSymLink() || entry.isJunction();
}

// Asked first: isDir() answers for a link's target.
bool isRealDirectory(const QFileInfo &entry)
{
    return !isLink(entry) && entry.isDir();
}

bool removeEntry(const QFileInfo &entry)
{
    const QString path = entry.filePath();
    // A link to a directory is a directory entry itself on Windows.
    if (isLink(entry))
        return QFile::remove(path) || QDir().rmdir(path);
    if (QFile::remove(path))
        return true;
    // Windows refuses to remove a read-only file.
    const QFileDevice::Permissions permissions = entry.permissions();
    // Only a file without the write bit gets it and a second try; a file that was already writable
    // and still failed stays as it is.
    return !(permissions & QFileDevice::WriteUser)
        && QFile::setPermissions(path, permissions | QFileDevice::WriteUser) && QFile::remove(path);
}

QString freshName(const QDir &top, int *counter)
{
    QString name;
    do {
        // The counter is shared by the whole call, so a tree of many directories does not retry
        // the same names each time.
        name = QStringLiteral(".removing-%1").arg((*counter)++);
    } while (QFileInfo::exists(top.filePath(name)) || QFileInfo(top.filePath(name)).isSymLink());
    return name;
}

} // namespace

SweepBudget::SweepBudget(const SweepLimits &limits)
    : bounds(limits)
{
    // The time counts from the budget's making, so work done before the first take is counted too.
    clock.start();
}

bool SweepBudget::take(SweepItem item)
{
    // The limit is checked before counting, so a refused item leaves the counts as they were;
    // later refusals do not overwrite the first limit recorded.
    const SweepLimit limit = sweepLimitFor(item, counts(), bounds);
    if (limit != SweepLimit::None) {
        if (stoppedBy == SweepLimit::None)
            stoppedBy = limit;
        return false;
    }
    switch (item) {
    case SweepItem::Name:
        ++spent.namesRead;
        break;
    case SweepItem::Run:
        ++spent.runsLookedAt;
        break;
    case SweepItem::Entry:
        ++spent.entriesRemoved;
        break;
    }
    return true;
}

SweepCounts SweepBudget::counts() const
{
    SweepCounts now = spent;
    // The time is not kept in spent: each call reads the clock afresh.
    now.milliseconds = clock.elapsed();
    return now;
}

bool removeContents(const QString &directory, const QStringList &spared, SweepBudget *budget)
{
    const QDir top(directory);
    int counter = 0;
    // Each round takes the top level one step apart; a round that changes
    // nothing meets only what cannot be removed.
    for (;;) {
        bool changed = false;
        bool stayed = false;
        // Directories moved up may come after the round's reading of the top.
        bool movedUp = false;
        QDirIterator entries(directory, everyEntry);
        while (entries.hasNext()) {
            entries.next();
            const QFileInfo entry = entries.fileInfo();
            // Only top-level names are spared; a child with a spared name one level down is still
            // removed or moved.
            if (spared.contains(entry.fileName()))
                continue;
            // Running out returns at once and leaves a partial tree, which a later sweep can take
            // further.
            if (budget && !budget->take(SweepItem::Entry))
                return false;
            if (!isRealDirectory(entry)) {
                const bool removed = removeEntry(entry);
                changed |= removed;
                stayed |= !removed;
                continue;
            }
            // Directories here are moved up, not entered: for a/b/c/f, the first round renames b
            // to .removing-0 and removes a, the next renames c up and removes .removing-0, the
            // next removes f, so each level of depth costs about one round.
            QDirIterator inside(entry.filePath(), everyEntry);
            while (inside.hasNext()) {
                inside.next();
                const QFileInfo child = inside.fileInfo();
                if (budget && !budget->take(SweepItem::Entry))
                    return false;
                const bool moving = isRealDirectory(child);
                const bool done = moving
                    ? QDir().rename(child.filePath(), top.filePath(freshName(top, &counter)))
                    : removeEntry(child);
                movedUp |= moving && done;
                changed |= done;
                stayed |= !done;
            }
            // Fails when a child stayed, which counts as something that stayed.
            const bool removed = top.rmdir(entry.fileName());
            changed |= removed;
            stayed |= !removed;
        }
        // A round that moved directories up goes again even when nothing failed, because those
        // directories may not have been read yet.
        if (!stayed && !movedUp)
            return true;
        // Something stayed and nothing changed: another round could only loop on what cannot be
        // removed.
        if (!changed)
            return false;
    }
}
