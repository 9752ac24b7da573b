#ifndef TRANSFER_ENGINE_H
#define TRANSFER_ENGINE_H

// Every HTTP request of the updater and of the vendor tool goes through a
// TransferEngine: one GET at a time, from its request to its body in a
// device, with the guards each of them needs held in one place:
// - redirects, hop by hop, by nextRedirect's rules (the body is the last
//   hop's, written to the same device);
// - the idle limit, and the total limit for the requests nothing on screen shows,
//   both held while a prompt waits for the user;
// - bodies as stored (Accept-Encoding: identity; an encoded answer is refused),
//   under a size cap, bounded in memory by the reply's read buffer;
// - the disk reserve of the volume written to, before the body (its announced
//   length) and while it is written;
// - the length rules: a body equal to its Content-Length; a 206 that starts at
//   the offset asked, whose body is its Content-Range span and that carries
//   the validator sent in If-Range; a file of the length vouched for, where
//   one is. Anything else is a broken transfer, for the caller's
//   continuation rules;
// - the run's cap on the rate, pacing the reads (download/read_pacer.h);
// - the hash of the bytes as they are written, on a thread of its own behind a
//   bounded queue, so the line, the disk and the hash each go at their own
//   pace; the hash has taken every byte written by the time finished comes;
// - the progress of the whole file.
// Credentials and the proxy come from the network manager's own signals,
// answered by whoever owns the manager.

#include "download/disk_reserve.h"
#include "download/download_failure.h"
#include "rules/transfer_rules.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

class ArchiveHash;
class HashWorker;
class ReadPacer;
QT_BEGIN_NAMESPACE
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
QT_END_NAMESPACE

class TransferEngine : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QUrl url;
        // Receives the body from its current position; stays open and owned by the caller.
        QIODevice *body = nullptr;
        // The most bytes the body may have; -1: any.
        qint64 bodyCap = -1;
        int idleLimitMs = 60000;
        // The whole request, redirects included, within this; 0: no limit
        // (a dialog shows it, with Cancel).
        int totalLimitMs = 0;
        // Asks for the bytes from rangeFirst on, to rangeLast (inclusive; -1:
        // to the end). rangeTotal: the file's length the answer must name (-1: any).
        qint64 rangeFirst = 0;
        qint64 rangeLast = -1;
        qint64 rangeTotal = -1;
        // Sent in If-Range with a range; the 206 must keep it.
        QByteArray ifRange;
        // A 200 to a range is the whole file anew, written over what the body
        // device holds; otherwise it is a broken transfer.
        bool wholeAnswersRange = false;
        // The whole file's length as vouched for (a signed claim); -1: not
        // known. An answer naming another, or a body running past it or, asked
        // to the end, ending short of it, is a broken transfer.
        qint64 fileLength = -1;
        // Further headers for each address asked, redirects' too (the
        // conditional ones of a check); none when empty.
        std::function<QList<QPair<QByteArray, QByteArray>>(const QUrl &)> headersFor;
        // A path on the volume the body goes to, whose reserve is kept; empty: none (memory).
        QString reservePath;
        // Takes each body byte written at the hash's end: *hashedBytes is how
        // much of the file it holds, the body's first byte at rangeFirst. The
        // hash is the engine's while a request runs.
        ArchiveHash *hash = nullptr;
        qint64 *hashedBytes = nullptr;
    };

    struct Result
    {
        enum class End { Done, Failed, Cancelled };
        End end = End::Failed;
        // The last answer's HTTP status (0: none came).
        int status = 0;
        // Why it failed, as the status line shows it; no password in it.
        QString reason;
        ProgramAbort abort = ProgramAbort::None;
        // The program's own word for the user, when it has one; else the status decides.
        bool hasFailure = false;
        DownloadFailure failure = DownloadFailure::NoAnswer;
        // The server's answer as the user reads it ("HTTP 503 Service Unavailable").
        QString answer;
        // The address that answered last (after redirects).
        QUrl url;
        QByteArray etag;
        QByteArray lastModified;
        QByteArray cacheControl;
        // A range was asked and could not be continued (416, another range,
        // another file): the caller may ask again from the start.
        bool rangeRefused = false;
        // A range was asked and the whole file came (wholeAnswersRange).
        bool tookWhole = false;
        // The answer's body is the file's (a 2xx whose head passed the checks).
        bool bodyAnswer = false;
        qint64 bodyBytes = 0;

        bool done() const { return end == End::Done; }
        DownloadFailure failureForUser() const;
    };

    explicit TransferEngine(QNetworkAccessManager &network, QObject *parent = nullptr);
    ~TransferEngine() override;

    // Starts a request; finished follows, never from inside start.
    void start(const Request &request);
    bool running() const { return reply_ != nullptr; }
    // Ends the running request as cancelled, at once; finished is not emitted.
    void cancel();
    // Ends it as failed for a reason of the caller's; finished follows.
    void abort(const QString &reason, ProgramAbort kind);
    // While the user answers a prompt the request waits for them, not the
    // server: neither limit runs out. Let go, the idle limit starts afresh and
    // the total limit goes on with the time it had left.
    void holdLimits(bool hold);
    // Every later request reads at the pacer's rate; null: unpaced. Not owned.
    void setPacer(ReadPacer *runPacer) { pacer = runPacer; }
    const Result &result() const { return outcome; }

signals:
    // A request went out (again after each redirect).
    void requestSent(QNetworkReply *reply);
    // The answer's head was taken and its body is the file's (a 2xx).
    void answered();
    // Body bytes were written.
    void bodyWritten();
    // Of the whole file: the range's first byte plus what came, of its length (-1: unknown).
    void progress(qint64 received, qint64 total);
    void finished();

private:
    void request(const QUrl &url);
    bool takeHead();
    void readBody();
    void hashBody(const QByteArray &data, qint64 at);
    QByteArray takeReadable();
    void readPaced();
    QString lengthFault(qint64 bodyBytes, bool whole) const;
    void replyFinished();
    bool failHead(const QString &reason, ProgramAbort kind, DownloadFailure failure, bool hasFailure);
    void end(Result::End how);
    void dropReply();
    QString bodyName() const;
    bool asksRange() const { return req.rangeFirst > 0 || req.rangeLast >= 0; }

    QNetworkAccessManager &network;
    Request req;
    Result outcome;
    QNetworkReply *reply_ = nullptr;
    int redirects = 0;
    QTimer idleTimer;
    QTimer totalTimer;
    bool headTaken = false;
    bool writesBody = false;
    // The body's announced length (-1: none) and what was written of it.
    qint64 announced = -1;
    qint64 written = 0;
    // The body device's position at the start: a 200 to a range writes from there.
    qint64 bodyStart = 0;
    DiskReserve reserve;
    // The body's hash, fed from its first byte written at the hash's end;
    // bodyWaits while the queue to it is full.
    std::unique_ptr<HashWorker> hashing;
    bool bodyWaits = false;
    bool limitsHeld = false;
    ReadPacer *pacer = nullptr;
    QTimer paceTimer;
    // What the total limit leaves the request; 0: no limit.
    int totalLeftMs = 0;
};

#endif
