#ifndef READ_PACER_H
#define READ_PACER_H

#include <QElapsedTimer>
#include <QtGlobal>

// Holds the reads of a run's transfers to a rate (the administrator's
// MaximumDownloadKBps): a transfer engine reads from its reply only what the
// pacer allows, and the reply's bounded buffer makes the network wait for it,
// so the rate holds on the line too and nothing piles up in memory. One pacer
// serves every transfer of the run, one after another.
class ReadPacer
{
public:
    // 0: no cap.
    explicit ReadPacer(qint64 bytesPerSecond = 0);

    bool paces() const { return rate > 0; }
    // How many of available bytes may be read now.
    qint64 allowance(qint64 available);
    // Bytes were read.
    void took(qint64 bytes);
    // How long until more may be read, in ms.
    int waitMs() const;
    // The reply's read buffer for this rate, at most unpaced (a quarter
    // second's worth, no less than one slice): what may sit between the line and the reads.
    qint64 readBuffer(qint64 unpaced) const;

private:
    void refill();

    qint64 rate = 0;
    // What may be read now, in bytes: a read comes once a slice's worth is
    // there, and up to a few slices are saved, so a read that comes late
    // (a busy event loop) loses no time, while a long pause is not made up
    // for with a burst.
    qint64 credit = 0;
    qint64 slice = 0;
    qint64 saved = 0;
    QElapsedTimer clock;
    qint64 refilledAtNs = 0;
};

#endif
