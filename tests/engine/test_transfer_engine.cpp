/*
 * Drives TransferEngine against ScriptedHttpServer instances whose callback writes a scripted HTTP
 * answer per request. Each test checks the Result, the bytes that reached the body device and, in
 * some tests, the request head the engine sent. Each test fills a Request with a url, a body
 * device, limits, range fields and an optional hash. It starts one engine on a local
 * QNetworkAccessManager and waits on the finished signal through a QSignalSpy with a bounded
 * timeout. The shared file and etag constants let answer() and the data tables agree on what a
 * correct whole or partial answer is. Timing tests measure elapsed time to show that held limits
 * and paced reads delay the end.
 */
#include "download/read_pacer.h"
#include "download/transfer_engine.h"
#include "rules/archive_hash.h"
#include "test_helpers.h"
#include "test_servers.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

// The transfer engine against a server of the test's own: each row is an
// answer and what the engine makes of it. A body that is not the file asked
// for, whole, never ends as done.
class TransferEngineTest : public QObject
{
    Q_OBJECT

private slots:
    // Each _data function supplies the rows for the test of the same name; QFETCH reads one row's
    // columns per run.
    void answers_data();
    void answers();
    void redirectRefused();
    void bodyCapHoldsWithoutLength();
    void totalLimitEndsATrickle();
    void heldLimitsWaitForTheUser_data();
    void heldLimitsWaitForTheUser();
    void hashHoldsWhatIsOnDisk_data();
    void hashHoldsWhatIsOnDisk();
    void signedLength_data();
    void signedLength();
    void pacedReadsHoldTheRate();
};

namespace {

// A repeating digit pattern, so a body placed at the wrong offset after the 400 bytes already on
// disk changes the compared contents.
const QByteArray file = QByteArray("0123456789").repeated(100); // the server's file, 1000 bytes
// Kept with its quotes as the header value; ranged rows send it as If-Range, and every 206 here
// echoes it except the "206 other etag" answer.
const QByteArray etag = "\"v1\"";

// How the server answers a request, by the row's name.
void answer(QTcpSocket *socket, const QByteArray &head, const QByteArray &how)
{
    // Status line, headers, the blank line and the body go out in one write, so each headers
    // string passed in must end every header with CRLF.
    const auto send = [socket](const QByteArray &status, const QByteArray &headers, const QByteArray &body) {
        socket->write("HTTP/1.1 " + status + "\r\n" + headers + "\r\n" + body);
        // Flushed so the bytes are pushed out before the disconnectFromHost or abort that some
        // branches call next.
        socket->flush();
    };
    const QByteArray length = "Content-Length: ";
    if (how == "whole")
        send("200 OK", length + "1000\r\nETag: " + etag + "\r\n", file);
    else if (how == "no length") {
        // With no Content-Length, only the close that follows marks the end of the body.
        send("200 OK", "Connection: close\r\n", file);
        socket->disconnectFromHost();
    } else if (how == "short") {
        // Announces 1000 bytes, sends 600, then closes gracefully, so the client sees an early end
        // rather than a reset.
        send("200 OK", length + "1000\r\n", file.left(600));
        socket->disconnectFromHost();
    } else if (how == "reset") {
        send("200 OK", length + "1000\r\n", file.left(600));
        // abort closes at once without waiting for pending data, so the client may receive fewer
        // than the 600 bytes.
        socket->abort();
    } else if (how == "gzip")
        send("200 OK", length + "1000\r\nContent-Encoding: gzip\r\n", file);
    else if (how == "redirect") {
        // Only the follow-up request to /moved gets the file; the first request gets a 302 with an
        // empty body.
        if (head.startsWith("GET /moved"))
            send("200 OK", length + "1000\r\n", file);
        else
            send("302 Found", "Location: /moved\r\n" + length + "0\r\n", QByteArray());
    } else if (how == "404")
        send("404 Not Found", length + "4\r\n", "gone");
    else if (how == "206")
        send("206 Partial Content",
             length + "600\r\nContent-Range: bytes 400-999/1000\r\nETag: " + etag + "\r\n", file.mid(400));
    else if (how == "206 other start")
        send("206 Partial Content",
             length + "700\r\nContent-Range: bytes 300-999/1000\r\nETag: " + etag + "\r\n", file.mid(300));
    else if (how == "206 longer than its span")
        send("206 Partial Content",
             length + "1000\r\nContent-Range: bytes 400-999/1000\r\nETag: " + etag + "\r\n", file);
    else if (how == "206 not to the end")
        send("206 Partial Content",
             length + "10\r\nContent-Range: bytes 400-409/1000\r\nETag: " + etag + "\r\n", file.mid(400, 10));
    else if (how == "206 other etag")
        send("206 Partial Content", length + "600\r\nContent-Range: bytes 400-999/1000\r\nETag: \"v2\"\r\n",
             file.mid(400));
    else if (how == "206 short") {
        // Names the span 400-999 and a length of 600 but sends 100 bytes, so 400 + 100 = 500 bytes
        // end up on disk.
        send("206 Partial Content",
             length + "600\r\nContent-Range: bytes 400-999/1000\r\nETag: " + etag + "\r\n",
             file.mid(400, 100));
        // A graceful close, so the engine sees the body end short of its Content-Length.
        socket->disconnectFromHost();
    } else if (how == "416")
        send("416 Range Not Satisfiable", length + "0\r\nContent-Range: bytes */1000\r\n", QByteArray());
}

// Runs one request of url into a buffer through a fresh engine; shape sets
// what the test varies. The result, or nothing when it never finished.
std::optional<TransferEngine::Result>
fetchToBuffer(const QString &url, QBuffer *body, const std::function<void(TransferEngine::Request &)> &shape)
{
    // Opened here, so callers pass an unopened QBuffer.
    body->open(QIODevice::WriteOnly);
    QNetworkAccessManager network;
    // The manager and engine live only for this call; the Result is returned by value before they
    // are destroyed.
    TransferEngine engine(network);
    QSignalSpy finished(&engine, &TransferEngine::finished);
    TransferEngine::Request request;
    request.url = url;
    request.body = body;
    shape(request);
    engine.start(request);
    // nullopt lets the caller's QVERIFY(result) fail instead of the test hanging.
    if (!finished.wait(10000))
        return std::nullopt;
    return engine.result();
}

} // namespace

void TransferEngineTest::answers_data()
{
    // Columns: the answer() key, the bytes already on disk (which is also the range start),
    // whether a 200 may answer a range, the expected done() and rangeRefused, and the file
    // afterwards. An empty fileAfter means only "shorter than the whole file" is checked.
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<qint64>("rangeFirst");
    QTest::addColumn<bool>("wholeAnswersRange");
    QTest::addColumn<bool>("done");
    QTest::addColumn<bool>("rangeRefused");
    QTest::addColumn<QByteArray>("fileAfter");

    // The file already holds its first 400 bytes when a range is asked.
    const QByteArray head = file.left(400);
    // clang-format off
    QTest::newRow("200 whole") << QByteArray("whole") << qint64(0) << false << true << false << file;
    QTest::newRow("200 without length") << QByteArray("no length") << qint64(0) << false << true << false << file;
    // The 600 bytes that arrived stay for continuation, but the result is not done and the range
    // is not refused.
    QTest::newRow("body short of its length") << QByteArray("short") << qint64(0) << false << false << false << file.left(600);
    // How much arrives before the abort varies, so only "less than 1000 bytes" is checked.
    QTest::newRow("reset mid-body") << QByteArray("reset") << qint64(0) << false << false << false << QByteArray();
    // The request asks for identity encoding, so a gzip answer is not done and the file stays
    // short of the whole.
    QTest::newRow("gzip unasked") << QByteArray("gzip") << qint64(0) << false << false << false << QByteArray();
    QTest::newRow("redirect") << QByteArray("redirect") << qint64(0) << false << true << false << file;
    QTest::newRow("404") << QByteArray("404") << qint64(0) << false << false << false << QByteArray();
    // With 400 bytes on disk, a 206 for 400-999 under the same etag appends 600 bytes to give the
    // full 1000.
    QTest::newRow("206 continues") << QByteArray("206") << qint64(400) << true << true << false << file;
    // Each 206 row from here to "206 of another file" is a refused range, and the 400 bytes
    // already there stay untouched.
    QTest::newRow("206 at another start") << QByteArray("206 other start") << qint64(400) << true << false << true << head;
    QTest::newRow("206 body past its span") << QByteArray("206 longer than its span") << qint64(400) << true << false << true << head;
    QTest::newRow("206 not to the end") << QByteArray("206 not to the end") << qint64(400) << true << false << true << head;
    QTest::newRow("206 of another file") << QByteArray("206 other etag") << qint64(400) << true << false << true << head;
    // A correct 206 cut short keeps what arrived (400 + 100 = 500) without refusing the range.
    QTest::newRow("206 cut short") << QByteArray("206 short") << qint64(400) << true << false << false << file.left(500);
    QTest::newRow("416") << QByteArray("416") << qint64(400) << true << false << true << head;
    // wholeAnswersRange lets a 200 to a ranged request replace the file with the full body.
    QTest::newRow("200 to a range: whole anew") << QByteArray("whole") << qint64(400) << true << true << false << file;
    // Without wholeAnswersRange, the same 200 counts as a refused range and the first 400 bytes
    // remain.
    QTest::newRow("200 to a range not taken") << QByteArray("whole") << qint64(400) << false << false << true << head;
    // clang-format on
}

void TransferEngineTest::answers()
{
    QFETCH(QByteArray, how);
    QFETCH(qint64, rangeFirst);
    QFETCH(bool, wholeAnswersRange);
    QFETCH(bool, done);
    QFETCH(bool, rangeRefused);
    QFETCH(QByteArray, fileAfter);

    // Every request head the server received, in order, so the test can check what the engine
    // asked for.
    QList<QByteArray> heads;
    ScriptedHttpServer server([&](QTcpSocket *socket, const QByteArray &head) {
        heads << head;
        answer(socket, head, how);
    });
    QVERIFY(server.listenOn());
    QTemporaryDir dir;
    // The file is written with the first rangeFirst bytes, then reopened in append mode so the
    // engine's writes follow them.
    QFile body(dir.filePath(QStringLiteral("file")));
    QVERIFY(body.open(QIODevice::WriteOnly));
    body.write(file.left(rangeFirst));
    body.close();
    QVERIFY(body.open(QIODevice::WriteOnly | QIODevice::Append));

    QNetworkAccessManager network;
    TransferEngine engine(network);
    QSignalSpy finished(&engine, &TransferEngine::finished);
    TransferEngine::Request request;
    request.url = server.url(QStringLiteral("/file"));
    request.body = &body;
    // The idle limit stays under the 10 s wait below, so a stalled answer still ends with a
    // result.
    request.idleLimitMs = 5000;
    request.rangeFirst = rangeFirst;
    request.ifRange = rangeFirst > 0 ? etag : QByteArray();
    request.wholeAnswersRange = wholeAnswersRange;
    request.reservePath = body.fileName();
    engine.start(request);
    QVERIFY(finished.wait(10000));
    // Closed before reading, so readFile sees everything the engine wrote.
    body.close();

    const TransferEngine::Result &result = engine.result();
    // The reason is printed when done() differs, to show why.
    QVERIFY2(result.done() == done, qPrintable(result.reason));
    QCOMPARE(result.rangeRefused, rangeRefused);
    QVERIFY(!engine.running());
    // What a failed transfer left is for the caller's continuation rules;
    // bytes that were not the file's never reach it.
    if (!fileAfter.isEmpty())
        QCOMPARE(readFile(body.fileName()), fileAfter);
    else
        QVERIFY(readFile(body.fileName()).size() < file.size());
    // first() is the initial request, before any redirect; every row must ask for identity
    // encoding there.
    QVERIFY(heads.first().contains("Accept-Encoding: identity"));
    if (rangeFirst > 0) {
        // The literal 400 matches because 400 is the only nonzero rangeFirst in the table.
        QVERIFY(heads.first().contains("Range: bytes=400-"));
        QVERIFY(heads.first().contains("If-Range: " + etag));
    }
}

void TransferEngineTest::redirectRefused()
{
    ScriptedHttpServer server([](QTcpSocket *socket, const QByteArray &) {
        // The only answer is a redirect to a file: URL; the engine must end with a server error
        // and write nothing.
        writeResponse(socket, "302 Found", QByteArray(), "Location: file:///etc/passwd\r\n");
    });
    QVERIFY(server.listenOn());
    QBuffer body;
    const auto result = fetchToBuffer(server.url(QStringLiteral("/a")), &body,
                                      [](TransferEngine::Request &) {});
    QVERIFY(result);
    QVERIFY(!result->done());
    QCOMPARE(result->failureForUser(), DownloadFailure::ServerError);
    QVERIFY(body.data().isEmpty());
}

// A body with no length is cut at the cap, however much the server has.
void TransferEngineTest::bodyCapHoldsWithoutLength()
{
    ScriptedHttpServer server([](QTcpSocket *socket, const QByteArray &) {
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        // 4 MiB with no Content-Length, far past the 64 KiB cap set below, so only the cap can end
        // the body early.
        socket->write(QByteArray(4 * 1024 * 1024, 'x'));
        socket->disconnectFromHost();
    });
    QVERIFY(server.listenOn());
    QBuffer body;
    const auto result = fetchToBuffer(server.url(QStringLiteral("/a")), &body,
                                      [](TransferEngine::Request &request) { request.bodyCap = 64 * 1024; });
    QVERIFY(result);
    QVERIFY(!result->done());
    // 65536 is the 64 * 1024 cap, as the reason states it.
    QVERIFY(result->reason.contains(QStringLiteral("is larger than 65536 bytes")));
    // No more than the cap may reach the body, though the engine may stop before reaching it.
    QVERIFY(body.data().size() <= 64 * 1024);
}

void TransferEngineTest::totalLimitEndsATrickle()
{
    // One byte every 100 ms keeps the connection inside the 1000 ms idle limit, so only the 1500
    // ms total limit can end the request.
    QTimer trickle;
    // QPointer clears itself when the socket is destroyed, so the timer lambda checks it before
    // writing.
    QPointer<QTcpSocket> client;
    ScriptedHttpServer server([&](QTcpSocket *socket, const QByteArray &) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
        client = socket;
        trickle.start(100);
    });
    connect(&trickle, &QTimer::timeout, [&] {
        if (client)
            client->write("x");
    });
    QVERIFY(server.listenOn());
    QBuffer body;
    const auto result = fetchToBuffer(server.url(QStringLiteral("/a")), &body,
                                      [](TransferEngine::Request &request) {
                                          request.idleLimitMs = 1000;
                                          request.totalLimitMs = 1500;
                                      });
    QVERIFY(result);
    // ProgramAbort::Other together with a "Not complete" reason tells the total limit apart from
    // the idle limit.
    QCOMPARE(result->abort, ProgramAbort::Other);
    QVERIFY(result->reason.startsWith(QStringLiteral("Not complete")));
}

// A prompt holds the limits for as long as the user reads it, then the
// request runs under them again: the idle limit from its start, not at once.
void TransferEngineTest::heldLimitsWaitForTheUser_data()
{
    // Columns: whether limits are held before start or only after body data has arrived, the two
    // limits (0 leaves the total limit unset), and the expected reason prefix.
    QTest::addColumn<bool>("heldFromStart");
    QTest::addColumn<int>("idleLimitMs");
    QTest::addColumn<int>("totalLimitMs");
    QTest::addColumn<QString>("reason");

    // clang-format off
    QTest::newRow("idle limit, held from before the request") << true << 1000 << 0 << "No data received";
    // Held after the first ten bytes: the 1500 ms total limit, shorter than the 5000 ms idle
    // limit, is the one expected to end the request.
    QTest::newRow("total limit, held during the body") << false << 5000 << 1500 << "Not complete";
    // clang-format on
}

void TransferEngineTest::heldLimitsWaitForTheUser()
{
    QFETCH(bool, heldFromStart);
    QFETCH(int, idleLimitMs);
    QFETCH(int, totalLimitMs);
    QFETCH(QString, reason);

    // The head and ten bytes of the body, then nothing.
    ScriptedHttpServer server([](QTcpSocket *socket, const QByteArray &) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789");
    });
    QVERIFY(server.listenOn());
    QBuffer body;
    QVERIFY(body.open(QIODevice::WriteOnly));
    QNetworkAccessManager network;
    TransferEngine engine(network);
    QSignalSpy finished(&engine, &TransferEngine::finished);
    TransferEngine::Request request;
    request.url = server.url(QStringLiteral("/a"));
    request.body = &body;
    request.idleLimitMs = idleLimitMs;
    request.totalLimitMs = totalLimitMs;
    if (heldFromStart)
        engine.holdLimits(true);
    engine.start(request);
    if (!heldFromStart) {
        // QTRY_COMPARE runs the event loop until the ten body bytes arrive, so the hold begins
        // mid-body.
        QTRY_COMPARE(body.data().size(), 10);
        engine.holdLimits(true);
    }
    // While held, the engine must not finish even past the longer limit plus a second: 2000 ms for
    // the first row, 6000 ms for the second.
    QVERIFY(!finished.wait(qMax(idleLimitMs, totalLimitMs) + 1000));

    QElapsedTimer sinceLetGo;
    sinceLetGo.start();
    // From here the limits may run again.
    engine.holdLimits(false);
    QVERIFY(finished.wait(10000));
    QVERIFY2(engine.result().reason.startsWith(reason), qPrintable(engine.result().reason));
    // At least 500 ms must pass after release, so a limit already exceeded while held does not
    // fire at once.
    QVERIFY2(sinceLetGo.elapsed() >= 500, qPrintable(QString::number(sinceLetGo.elapsed())));
}

namespace {

// Digest of the whole byte array with a fresh ArchiveHash, used as the reference for what the
// engine fed incrementally.
QByteArray blake2b(const QByteArray &bytes)
{
    ArchiveHash hash;
    hash.start();
    hash.add(bytes);
    return hash.finish();
}

} // namespace

// The hash goes at its own pace behind a queue several times smaller than
// these bodies, so it is full most of the time: however the request ends, the
// hash holds exactly the bytes on disk, from the file's first, by the time the
// caller hears of the end (or returns from cancel), and a failed request
// leaves no more than the guards let through.
void TransferEngineTest::hashHoldsWhatIsOnDisk_data()
{
    // Columns: the server behaviour key, bytes already on disk, the expected done(), the expected
    // reason prefix (an empty prefix matches any reason), and the size on disk.
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<qint64>("rangeFirst");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("reason");
    // -1: no more than the half the server sends before it stalls or closes
    // (what the toolkit had not taken off the socket when the connection
    // closed is not the program's).
    QTest::addColumn<qint64>("onDisk");

    const qint64 mib = 1024 * 1024;
    // clang-format off
    QTest::newRow("whole") << QByteArray("whole") << qint64(0) << true << QString() << 24 * mib;
    // 8 MiB on disk plus a 16 MiB 206 makes the 24 MiB file.
    QTest::newRow("range continued") << QByteArray("206") << 8 * mib << true << QString() << 24 * mib;
    // A 200 to the 8 MiB range replaces the file, so the hash, which already holds those 8 MiB,
    // must restart from the first byte.
    QTest::newRow("200 to a range: the hash starts over") << QByteArray("whole") << 8 * mib << true << QString() << 24 * mib;
    QTest::newRow("cut short of its length") << QByteArray("short") << qint64(0) << false << QString() << qint64(-1);
    // 12582912 is 12 * 1024 * 1024, the cap set for the no-length row.
    QTest::newRow("past the body cap") << QByteArray("no length") << qint64(0) << false << "file is larger than 12582912 bytes" << qint64(-1);
    // A stall after half the body: the limit fires after all 12 MiB sent are on disk.
    QTest::newRow("idle limit") << QByteArray("stall") << qint64(0) << false << "No data received for 1 seconds" << 12 * mib;
    QTest::newRow("total limit") << QByteArray("stall") << qint64(0) << false << "Not complete 1.5 seconds after the request" << 12 * mib;
    // Cancelled once 8 MiB have been written, so at most the half can be there.
    QTest::newRow("cancelled") << QByteArray("stall") << qint64(0) << false << QString() << qint64(-1);
    // clang-format on
}

void TransferEngineTest::hashHoldsWhatIsOnDisk()
{
    QFETCH(QByteArray, how);
    QFETCH(qint64, rangeFirst);
    QFETCH(bool, done);
    QFETCH(QString, reason);
    QFETCH(qint64, onDisk);
    const QString row = QString::fromLatin1(QTest::currentDataTag());

    const qint64 mib = 1024 * 1024;
    QByteArray whole(int(24 * mib), Qt::Uninitialized);
    // Each 4-byte word is derived from its own offset, so a misplaced or repeated chunk changes
    // the content; 24 MiB is a multiple of four.
    for (int i = 0; i < whole.size(); i += 4)
        *reinterpret_cast<quint32 *>(whole.data() + i) = quint32(i) * 2654435761u;
    const QByteArray half = whole.left(int(12 * mib));
    ScriptedHttpServer server([&](QTcpSocket *socket, const QByteArray &) {
        // A length of -1 omits Content-Length; every answer carries the etag, so an If-Range from
        // a ranged request matches.
        const auto head = [socket](const QByteArray &status, qint64 length, const QByteArray &more) {
            socket->write(
                "HTTP/1.1 " + status + "\r\n"
                + (length >= 0 ? "Content-Length: " + QByteArray::number(length) + "\r\n" : QByteArray())
                + "ETag: " + etag + "\r\n" + more + "\r\n");
        };
        if (how == "whole") {
            head("200 OK", whole.size(), QByteArray());
            socket->write(whole);
        } else if (how == "206") {
            // For rangeFirst = 8 MiB: Content-Length 16777216 and Content-Range bytes
            // 8388608-25165823/25165824.
            head("206 Partial Content", whole.size() - rangeFirst,
                 "Content-Range: bytes " + QByteArray::number(rangeFirst) + "-"
                     + QByteArray::number(whole.size() - 1) + "/" + QByteArray::number(whole.size())
                     + "\r\n");
            socket->write(whole.mid(int(rangeFirst)));
        } else if (how == "short") {
            head("200 OK", whole.size(), QByteArray());
            socket->write(half);
            socket->disconnectFromHost();
        } else if (how == "no length") {
            head("200 OK", -1, "Connection: close\r\n");
            socket->write(whole);
            socket->disconnectFromHost();
        } else if (how == "stall") {
            head("200 OK", whole.size(), QByteArray());
            socket->write(half);
        }
    });
    QVERIFY(server.listenOn());
    QTemporaryDir dir;
    QFile body(dir.filePath(QStringLiteral("file")));
    QVERIFY(body.open(QIODevice::WriteOnly));
    body.write(whole.left(int(rangeFirst)));
    QVERIFY(body.flush());

    // The bytes already there are in the hash, as a continuation's catch-up leaves them.
    ArchiveHash hash;
    QVERIFY(hash.start());
    hash.add(whole.left(int(rangeFirst)));
    // The engine receives both the hash and this count and must leave the count equal to the bytes
    // the hash has taken.
    qint64 hashedBytes = rangeFirst;

    QNetworkAccessManager network;
    TransferEngine engine(network);
    QSignalSpy finished(&engine, &TransferEngine::finished);
    bool cancelled = false;
    if (row == QLatin1String("cancelled")) {
        // Cancel is called from inside bodyWritten once 8 MiB are in; the flag keeps it to a
        // single call if the signal fires again.
        connect(&engine, &TransferEngine::bodyWritten, &engine, [&] {
            if (!cancelled && engine.result().bodyBytes >= 8 * mib) {
                engine.cancel();
                cancelled = true;
            }
        });
    }
    TransferEngine::Request request;
    request.url = server.url(QStringLiteral("/file"));
    request.body = &body;
    // A 12 MiB cap only for the no-length row; the other rows pass -1.
    request.bodyCap = how == "no length" ? 12 * mib : -1;
    request.idleLimitMs = row == QLatin1String("idle limit") ? 1000 : 5000;
    request.totalLimitMs = row == QLatin1String("total limit") ? 1500 : 0;
    request.rangeFirst = rangeFirst;
    request.ifRange = rangeFirst > 0 ? etag : QByteArray();
    // Set for every row, so the 200-to-a-range row replaces the file instead of being refused.
    request.wholeAnswersRange = true;
    request.reservePath = body.fileName();
    request.hash = &hash;
    request.hashedBytes = &hashedBytes;
    engine.start(request);
    // A cancelled request must not emit finished, so that row waits on the flag instead.
    if (row == QLatin1String("cancelled"))
        QTRY_VERIFY_WITH_TIMEOUT(cancelled, 10000);
    else
        QVERIFY(finished.wait(10000));
    body.close();

    const QByteArray file = readFile(body.fileName());
    if (cancelled) {
        // Cancel must neither emit finished nor leave the engine running.
        QVERIFY(finished.isEmpty());
        QVERIFY(!engine.running());
    } else {
        const TransferEngine::Result &result = engine.result();
        QVERIFY2(result.done() == done, qPrintable(result.reason));
        QVERIFY2(result.reason.startsWith(reason), qPrintable(result.reason));
    }
    if (onDisk >= 0)
        QCOMPARE(file.size(), onDisk);
    else
        QVERIFY(file.size() <= half.size());
    // Whatever the end, the file is a prefix of the whole, and the hash covers exactly those bytes
    // from the first, by count and by digest.
    QCOMPARE(file, whole.left(file.size()));
    QCOMPARE(hashedBytes, qint64(file.size()));
    QCOMPARE(hash.finish(), blake2b(file));
}

// A file of a length vouched for (a signed claim's size): an answer that names
// or brings another length is broken, like any length fault, before the
// caller's continuation rules.
void TransferEngineTest::signedLength_data()
{
    // Columns: the answer() key, the range start, the signed file length, the expected done(), and
    // the most bytes allowed to reach the buffer.
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<qint64>("rangeFirst");
    QTest::addColumn<qint64>("fileLength");
    QTest::addColumn<bool>("done");
    QTest::addColumn<int>("bodyAtMost"); // what reached the body

    // clang-format off
    QTest::newRow("as signed") << QByteArray("whole") << qint64(0) << qint64(1000) << true << 1000;
    // Content-Length 1000 against a signed 1200 is refused before any body byte is written.
    QTest::newRow("announced shorter than signed") << QByteArray("whole") << qint64(0) << qint64(1200) << false << 0;
    QTest::newRow("announced longer than signed") << QByteArray("whole") << qint64(0) << qint64(900) << false << 0;
    // With no length, the body is cut at the signed 900, so at most 900 bytes reach the buffer.
    QTest::newRow("no length, runs past the signed size") << QByteArray("no length") << qint64(0) << qint64(900) << false << 900;
    // The body ends at 1000, short of the signed 1200; up to 1000 bytes may be written, but the
    // result is not done.
    QTest::newRow("no length, ends short of it") << QByteArray("no length") << qint64(0) << qint64(1200) << false << 1000;
    // The buffer starts empty, so only the 600 range bytes reach it; 400 + 600 matches the signed
    // 1000.
    QTest::newRow("continued, as signed") << QByteArray("206") << qint64(400) << qint64(1000) << true << 600;
    // Content-Range names a total of 1000 against a signed 1200, so nothing is written.
    QTest::newRow("continued, another length named") << QByteArray("206") << qint64(400) << qint64(1200) << false << 0;
    // clang-format on
}

void TransferEngineTest::signedLength()
{
    QFETCH(QByteArray, how);
    QFETCH(qint64, rangeFirst);
    QFETCH(qint64, fileLength);
    QFETCH(bool, done);
    QFETCH(int, bodyAtMost);

    ScriptedHttpServer server([&](QTcpSocket *socket, const QByteArray &head) { answer(socket, head, how); });
    QVERIFY(server.listenOn());
    QBuffer body;
    const auto result = fetchToBuffer(server.url(QStringLiteral("/a")), &body,
                                      [&](TransferEngine::Request &request) {
                                          request.rangeFirst = rangeFirst;
                                          request.ifRange = rangeFirst > 0 ? etag : QByteArray();
                                          request.fileLength = fileLength;
                                      });
    QVERIFY(result);
    QVERIFY2(result->done() == done, qPrintable(result->reason));
    QVERIFY2(body.data().size() <= bodyAtMost, qPrintable(QString::number(body.data().size())));
    if (!done)
        QVERIFY2(result->reason.contains(QStringLiteral("signed for")), qPrintable(result->reason));
}

// Under a cap the body comes whole, no faster than the rate: the reads are
// paced, and what the reply holds when the server is done is read at the rate too.
void TransferEngineTest::pacedReadsHoldTheRate()
{
    // 200 KiB: the 16-byte string repeated 12800 times.
    const QByteArray large = QByteArray("0123456789abcdef").repeated(200 * 1024 / 16);
    ScriptedHttpServer server([&](QTcpSocket *socket, const QByteArray &) {
        writeResponse(socket, "200 OK", large);
        // The server closes straight after writing, so much of the body may already sit in the
        // reply; those bytes must still be read at the paced rate.
        socket->disconnectFromHost();
    });
    QVERIFY(server.listenOn());
    QBuffer body;
    QVERIFY(body.open(QIODevice::WriteOnly));
    QNetworkAccessManager network;
    TransferEngine engine(network);
    // A pacer constructed with 100 * 1024, the 100 KB/s rate in the timing check below, so the 200
    // KiB body should take about two seconds.
    ReadPacer pacer(100 * 1024);
    engine.setPacer(&pacer);
    QSignalSpy finished(&engine, &TransferEngine::finished);
    TransferEngine::Request request;
    request.url = server.url(QStringLiteral("/a"));
    request.body = &body;
    QElapsedTimer clock;
    clock.start();
    engine.start(request);
    // A 20 s bound, well over the two seconds or so expected.
    QVERIFY(finished.wait(20000));
    QVERIFY2(engine.result().done(), qPrintable(engine.result().reason));
    QCOMPARE(body.data(), large);
    // 200 KB at 100 KB/s, less the little credit a pacer saves.
    QVERIFY2(clock.elapsed() >= 1800, qPrintable(QString::number(clock.elapsed())));
}

// Runs the tests without a GUI application object; the moc include supplies the Q_OBJECT code for
// a class defined in this .cpp.
QTEST_GUILESS_MAIN(TransferEngineTest)
#include "test_transfer_engine.moc"
