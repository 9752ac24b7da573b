// The hash alone of a file, as the program takes it (OpenSSL's BLAKE2b-512
// through ArchiveHash): prints the seconds from opening the file to the
// digest, for the floor of the download row.
#include "rules/archive_hash.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    if (argc != 2) {
        QTextStream(stderr) << "usage: hash-time FILE\n";
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    QFile file(QString::fromLocal8Bit(argv[1]));
    ArchiveHash hash;
    if (!file.open(QIODevice::ReadOnly) || !hash.start()) {
        QTextStream(stderr) << file.fileName() << ": " << file.errorString() << '\n';
        return 1;
    }
    // The reads the network gives the program: a MiB at a time.
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    qint64 got = 0;
    while ((got = file.read(buffer.data(), buffer.size())) > 0)
        hash.add(buffer.constData(), got);
    if (got < 0 || hash.finish().isEmpty()) {
        QTextStream(stderr) << file.fileName() << ": " << file.errorString() << '\n';
        return 1;
    }
    QTextStream(stdout) << QString::number(clock.nsecsElapsed() / 1e9, 'f', 3) << '\n';
    return 0;
}
