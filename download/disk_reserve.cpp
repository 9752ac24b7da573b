/*
 * Tracks how much may still be written on one volume. take draws from a local budget and asks the
 * volume again, through room, only when a request exceeds that budget.
 */
#include "download/disk_reserve.h"
#include "download/transfer_rules.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <limits>

DiskReserve::DiskReserve(const QString &path)
    : directory(path.isEmpty() ? QString() : QFileInfo(path).absolutePath())
{ }

qint64 DiskReserve::room() const
{
    // With no path there is no limit.
    if (directory.isEmpty())
        return std::numeric_limits<qint64>::max();
    const QStorageInfo storage(directory);
    if (!storage.isValid() || !storage.isReady())
        return std::numeric_limits<qint64>::max();
    return writableSpace(storage.bytesAvailable(), storage.bytesTotal());
}

bool DiskReserve::take(qint64 bytes)
{
    if (bytes > budget) {
        // The refill is capped by the current room and is at least the request or recheckBytes:
        // from an empty budget, take(4096) refills to min(room, 16 MiB) and then keeps 4096 less.
        budget = qMin(room(), qMax(recheckBytes, bytes));
        if (bytes > budget)
            return false;
    }
    budget -= bytes;
    return true;
}
