#ifndef DISK_RESERVE_H
#define DISK_RESERVE_H

// The free space a volume keeps while the updater writes to it (reservedSpace:
// 512 MiB, or 5 % of a small volume). Every byte the updater writes in bulk,
// by a download or by putting an archive together from blocks, is taken from
// it first, so the update never fills the disk the user works on.

#include <QString>

class DiskReserve
{
public:
    // path: a file or directory on the volume (the file need not exist yet).
    explicit DiskReserve(const QString &path = QString());

    // What may still be written to the volume; unknown (no such information)
    // counts as enough.
    qint64 room() const;
    // Whether bytes more may be written. The free space is looked at again
    // after at most recheckBytes, so another program filling the disk
    // meanwhile is noticed.
    bool take(qint64 bytes);

    static constexpr qint64 recheckBytes = 16 * 1024 * 1024;

private:
    QString directory;
    qint64 budget = 0;
};

#endif
