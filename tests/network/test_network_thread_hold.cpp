#include "app/updater_application.h"
#include "download/network_thread_hold.h"
#include "test_helpers.h"
#include "test_servers.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

// A reply's read buffer size, set right after the request under a hold,
// bounds what the reply holds from the first byte on, even when the
// program's thread is off the processor between the request and the size;
// and a request whose start the hold does not see is reported.
class NetworkThreadHoldTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // The hold finds the start by the name of a private class of the toolkit:
    // a toolkit that renames it, or starts requests elsewhere, fails here.
    void requestStartIsRecognised();
    void readBufferBoundsTheBodyFromTheFirstByte_data();
    void readBufferBoundsTheBodyFromTheFirstByte();
    // After the held transfers: the report is made once per run.
    void unseenStartIsReportedOnce();

private:
    static constexpr qint64 bodySize = 96 * 1024 * 1024;
    static constexpr qint64 readBufferSize = 256 * 1024;
    QTemporaryDir root;
    std::unique_ptr<NginxServer> server;
    QByteArray bodyDigest;
};

void NetworkThreadHoldTest::initTestCase()
{
    QVERIFY(root.isValid());
    QFile body(root.filePath(QStringLiteral("body.bin")));
    QVERIFY(body.open(QIODevice::WriteOnly));
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < bodySize; written += block.size()) {
        for (int i = 0; i < block.size(); i += 8)
            qToLittleEndian<quint64>(quint64(written + i) * 0x9E3779B97F4A7C15ull, block.data() + i);
        QCOMPARE(body.write(block), qint64(block.size()));
        digest.addData(block);
    }
    body.close();
    bodyDigest = digest.result();
    QVERIFY(writeFile(root.filePath(QStringLiteral("small.txt")), "warm\n"));
    server.reset(new NginxServer(root.path(), freePort()));
    QVERIFY(server->start());
}

void NetworkThreadHoldTest::requestStartIsRecognised()
{
    DebugCapture log;
    QNetworkAccessManager network;
    QNetworkReply *reply = nullptr;
    {
        const NetworkThreadHold hold;
        reply = network.get(QNetworkRequest(QUrl(server->url(QStringLiteral("/small.txt")))));
        reply->setReadBufferSize(readBufferSize);
    }
    QVERIFY(reply->isFinished() || QSignalSpy(reply, &QNetworkReply::finished).wait(10000));
    QCOMPARE(reply->readAll(), QByteArray("warm\n"));
    NetworkThreadHold::reportUnheldStart();
    delete reply;
    QVERIFY2(log.messages().filter(QStringLiteral("went unheld")).isEmpty(),
             qPrintable(QStringLiteral("Qt %1 started an HTTP request where the hold does not see it: its "
                                       "request class (download/network_thread_hold.cpp) is renamed or gone")
                            .arg(QLatin1String(qVersion()))));
}

void NetworkThreadHoldTest::readBufferBoundsTheBodyFromTheFirstByte_data()
{
    QTest::addColumn<int>("stallMs");
    // clang-format off
    QTest::newRow("no stall") << 0;
    QTest::newRow("program thread stalls 20 ms") << 20;
    QTest::newRow("program thread stalls 200 ms") << 200;
    // clang-format on
}

void NetworkThreadHoldTest::readBufferBoundsTheBodyFromTheFirstByte()
{
    QFETCH(int, stallMs);
    QNetworkAccessManager network;
    // A kept-alive connection, as the program has from its earlier downloads:
    // the request goes out the moment the network thread starts it.
    QNetworkReply *warm = network.get(QNetworkRequest(QUrl(server->url(QStringLiteral("/small.txt")))));
    QVERIFY(QSignalSpy(warm, &QNetworkReply::finished).wait(10000) || warm->isFinished());
    QCOMPARE(warm->error(), QNetworkReply::NoError);
    delete warm;

    DebugCapture log;
    QNetworkReply *reply = nullptr;
    {
        const NetworkThreadHold hold;
        reply = network.get(QNetworkRequest(QUrl(server->url(QStringLiteral("/body.bin")))));
        QThread::msleep(stallMs);
        reply->setReadBufferSize(readBufferSize);
    }
    qint64 mostHeld = 0;
    qint64 received = 0;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    connect(reply, &QIODevice::readyRead, this, [&] {
        NetworkThreadHold::reportUnheldStart();
        mostHeld = qMax(mostHeld, reply->bytesAvailable());
        const QByteArray data = reply->readAll();
        received += data.size();
        digest.addData(data);
    });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(120000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(received, bodySize);
    QCOMPARE(digest.result(), bodyDigest);
    // The toolkit's own accounting lets a little more through than the size.
    QVERIFY2(mostHeld <= 4 * readBufferSize,
             qPrintable(QStringLiteral("the reply held %1 bytes at once").arg(mostHeld)));
    QCOMPARE(log.messages().filter(QStringLiteral("went unheld")), QStringList());
    delete reply;
}

void NetworkThreadHoldTest::unseenStartIsReportedOnce()
{
    DebugCapture log;
    QNetworkAccessManager network;
    for (int transfer = 0; transfer < 2; ++transfer) {
        QNetworkReply *reply = nullptr;
        {
            const NetworkThreadHold hold;
            // A local file is read without the network thread: its start passes
            // the hold unseen, as every start does on a toolkit whose request
            // class the hold does not know.
            reply = network.get(
                QNetworkRequest(QUrl::fromLocalFile(root.filePath(QStringLiteral("small.txt")))));
            reply->setReadBufferSize(readBufferSize);
        }
        QVERIFY(reply->isFinished() || QSignalSpy(reply, &QNetworkReply::finished).wait(10000));
        QCOMPARE(reply->readAll(), QByteArray("warm\n"));
        NetworkThreadHold::reportUnheldStart();
        delete reply;
    }
    const QStringList reports = log.messages().filter(QStringLiteral("went unheld"));
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.first().contains(QLatin1String(qVersion())), qPrintable(reports.first()));
}

int main(int argc, char *argv[])
{
    UpdaterApplication app(argc, argv);
    NetworkThreadHoldTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_network_thread_hold.moc"
