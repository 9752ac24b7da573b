#include "download/read_pacer.h"

#include <algorithm>

namespace {

// Reads come at about this interval when paced.
constexpr qint64 sliceMs = 50;
constexpr qint64 nsPerSecond = 1000000000;

} // namespace

ReadPacer::ReadPacer(qint64 bytesPerSecond)
    : rate(std::max<qint64>(0, bytesPerSecond)),
      slice(std::max<qint64>(1, rate * sliceMs / 1000)),
      saved(4 * slice)
{
    clock.start();
}

void ReadPacer::refill()
{
    const qint64 now = clock.nsecsElapsed();
    // No more than what fills the saved credit counts (and the product stays in range).
    const qint64 elapsed = std::min(now - refilledAtNs, 4 * sliceMs * 1000000);
    const qint64 earned = elapsed * rate / nsPerSecond;
    if (earned <= 0)
        return;
    credit = std::min(saved, credit + earned);
    // Only what was turned into credit moves the time on; the rest of a byte's time is kept.
    refilledAtNs = credit == saved ? now : refilledAtNs + earned * nsPerSecond / rate;
}

qint64 ReadPacer::allowance(qint64 available)
{
    if (!paces())
        return available;
    refill();
    return std::min(available, credit);
}

void ReadPacer::took(qint64 bytes)
{
    if (paces())
        credit = std::max<qint64>(0, credit - bytes);
}

int ReadPacer::waitMs() const
{
    if (!paces())
        return 0;
    // Until a slice's worth has come in (a few ms early is a small read).
    const qint64 missing = std::max<qint64>(1, slice - credit);
    return int(std::clamp<qint64>(missing * 1000 / rate, 1, sliceMs));
}

qint64 ReadPacer::readBuffer(qint64 unpaced) const
{
    if (!paces())
        return unpaced;
    return std::min(unpaced, std::max(rate / 4, slice));
}
