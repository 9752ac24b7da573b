#ifndef ROLLING_CHECKSUM_H
#define ROLLING_CHECKSUM_H

// The weak checksum of a block: rsync's two running sums, kept to 32 bits each
// rather than 16, so that unrelated windows of an archive rarely agree and
// each agreement costs a strong hash. Moving the window by one byte is O(1),
// which is what lets a seed be searched at every byte offset.

#include <QtGlobal>

class RollingChecksum
{
public:
    // Over the window bytes at data.
    RollingChecksum(const uchar *data, quint32 window)
        : window(window)
    {
        for (quint32 i = 0; i < window; ++i) {
            a += data[i];
            b += a;
        }
    }

    // The window loses its first byte, out, and gains in at its end.
    void roll(uchar out, uchar in)
    {
        a += quint32(in) - quint32(out);
        b += a - window * quint32(out);
    }

    quint64 value() const { return (quint64(b) << 32) | a; }

private:
    quint32 window;
    quint32 a = 0; // the sum of the bytes; never wraps for a window below 16 MiB
    quint32 b = 0; // each byte weighted by its distance from the window's end
};

inline quint64 weakChecksum(const uchar *data, quint32 size)
{
    return RollingChecksum(data, size).value();
}

#endif
