// A bare toolkit download of one URL into a file, the way the updater receives
// a body (a bounded read buffer, every readyRead written straight to the file),
// with nothing else of the updater. It prints how long the body took, the
// program's peak resident memory, and where the bytes waited: the most the
// reply held at one readyRead, and how much heap malloc kept at the end.
// Used to tell the toolkit's behaviour under load from the updater's own.
//
// Usage: reply-probe URL FILE [READ_BUFFER_BYTES]
// PROBE_MODE=plain (readAll per readyRead, the updater's old way) or
// bounded (reads of at most READ_BUFFER_BYTES until the reply is empty).
// PROBE_DELAY_MS=N sleeps N ms between the request and setting its read
// buffer size, as a busy machine may; PROBE_HOLD=1 makes the request under
// the updater's NetworkThreadHold.

#include "download/network_thread_hold.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextStream>
#include <QThread>

#include <malloc.h>
#include <memory>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    NetworkHoldingApplication<QCoreApplication> app(argc, argv);
    if (argc < 3) {
        QTextStream(stderr) << "usage: reply-probe URL FILE [READ_BUFFER_BYTES]\n";
        return 2;
    }
    const qint64 readBuffer = argc > 3 ? QByteArray(argv[3]).toLongLong() : 1024 * 1024;
    const QByteArray mode = qgetenv("PROBE_MODE").isEmpty() ? QByteArray("plain") : qgetenv("PROBE_MODE");

    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 2;

    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<NetworkThreadHold> hold;
    if (qEnvironmentVariableIntValue("PROBE_HOLD"))
        hold.reset(new NetworkThreadHold);
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QString::fromLocal8Bit(argv[1]))));
    // PROBE_DELAY_MS stands for the program's thread being taken off the
    // processor between the request and the read buffer setting, as it is
    // on a busy machine.
    const int delayMs = qEnvironmentVariableIntValue("PROBE_DELAY_MS");
    if (delayMs > 0)
        QThread::msleep(delayMs);
    reply->setReadBufferSize(readBuffer);
    hold.reset();

    qint64 mostWaiting = 0;
    qint64 readyReads = 0;
    QObject::connect(reply, &QIODevice::readyRead, [&] {
        ++readyReads;
        mostWaiting = qMax(mostWaiting, reply->bytesAvailable());
        if (mode == "bounded") {
            QByteArray chunk(int(readBuffer), Qt::Uninitialized);
            for (;;) {
                const qint64 got = reply->read(chunk.data(), chunk.size());
                if (got <= 0)
                    break;
                file.write(chunk.constData(), got);
            }
        } else {
            file.write(reply->readAll());
        }
        file.flush();
    });
    QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
    app.exec();

    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    const struct mallinfo2 heap = mallinfo2();
    QTextStream(stdout) << "seconds " << clock.elapsed() / 1000.0 << " bytes " << file.size() << " error "
                        << reply->error() << " peak_rss_kib " << usage.ru_maxrss << " most_waiting "
                        << mostWaiting << " ready_reads " << readyReads << " heap_arena " << heap.arena
                        << " heap_free " << heap.fordblks << " heap_mmap " << heap.hblkhd << "\n";
    return reply->error() == QNetworkReply::NoError ? 0 : 1;
}
