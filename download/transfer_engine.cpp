#include "download/transfer_engine.h"
#include "download/network_thread_hold.h"
#include "download/read_pacer.h"
#include "rules/archive_hash.h"
#include "rules/hash_worker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLoggingCategory>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

// The support log names the value of a bare debug line by its category
// (app/support_log.h); stderr shows the URL alone.
namespace {
Q_LOGGING_CATEGORY(redirectedTo, "updater.value.redirected-to")
}

// Its texts reach the user through the window's status line and boxes, in the window's context.
// What the body is, for a reason given to the user: the file it is saved as,
// else the address.
QString TransferEngine::bodyName() const
{
    if (const auto *file = qobject_cast<const QFileDevice *>(req.body))
        return QFileInfo(file->fileName()).fileName();
    return outcome.url.toString(QUrl::RemoveUserInfo);
}

DownloadFailure TransferEngine::Result::failureForUser() const
{
    return hasFailure ? failure : downloadFailureOf(status);
}

TransferEngine::TransferEngine(QNetworkAccessManager &network, QObject *parent)
    : QObject(parent),
      network(network)
{
    idleTimer.setSingleShot(true);
    connect(&idleTimer, &QTimer::timeout, this, [this] {
        abort(QCoreApplication::translate("Update", "No data received for %1 seconds")
                  .arg(req.idleLimitMs / 1000.0),
              ProgramAbort::Stalled);
    });
    totalTimer.setSingleShot(true);
    connect(&totalTimer, &QTimer::timeout, this, [this] {
        abort(QCoreApplication::translate("Update", "Not complete %1 seconds after the request")
                  .arg(req.totalLimitMs / 1000.0),
              ProgramAbort::Other);
    });
    paceTimer.setSingleShot(true);
    connect(&paceTimer, &QTimer::timeout, this, &TransferEngine::readPaced);
}

TransferEngine::~TransferEngine()
{
    dropReply();
}

void TransferEngine::start(const Request &request)
{
    dropReply();
    req = request;
    outcome = Result();
    redirects = 0;
    bodyStart = req.body ? req.body->pos() : 0;
    reserve = DiskReserve(req.reservePath);
    totalTimer.stop();
    totalLeftMs = qMax(0, req.totalLimitMs);
    if (totalLeftMs > 0 && !limitsHeld)
        totalTimer.start(totalLeftMs);
    this->request(req.url);
}

void TransferEngine::request(const QUrl &url)
{
    outcome.url = url;
    headTaken = false;
    writesBody = false;
    announced = -1;
    written = 0;
    bodyWaits = false;

    QNetworkRequest request(url);
    // Bodies as stored: the toolkit would inflate a compressed one without
    // bound, and a range counts stored bytes.
    request.setRawHeader("Accept-Encoding", "identity");
    if (req.headersFor) {
        for (const auto &header : req.headersFor(url))
            request.setRawHeader(header.first, header.second);
    }
    if (asksRange()) {
        request.setRawHeader("Range",
                             "bytes=" + QByteArray::number(req.rangeFirst) + '-'
                                 + (req.rangeLast >= 0 ? QByteArray::number(req.rangeLast) : QByteArray()));
        if (!req.ifRange.isEmpty())
            request.setRawHeader("If-Range", req.ifRange);
    }
    {
        // Bounded, so the network thread waits for the device instead of
        // piling the body up in memory; 1 MiB keeps both threads busy at
        // loopback speed. The hold makes the bound apply from the first byte.
        const NetworkThreadHold hold;
        reply_ = network.get(request);
        reply_->setReadBufferSize(pacer ? pacer->readBuffer(1024 * 1024) : 1024 * 1024);
    }
    connect(reply_, &QNetworkReply::metaDataChanged, this, &TransferEngine::takeHead);
    connect(reply_, &QIODevice::readyRead, this, &TransferEngine::readBody);
    connect(reply_, &QNetworkReply::finished, this, &TransferEngine::replyFinished);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (!writesBody)
            return;
        const qint64 base = outcome.tookWhole ? 0 : req.rangeFirst;
        emit progress(base + received, total < 0 ? -1 : base + total);
    });
    // Also while held: a request started during a prompt gets its own limit when let go.
    idleTimer.setInterval(req.idleLimitMs);
    if (!limitsHeld)
        idleTimer.start();
    emit requestSent(reply_);
}

void TransferEngine::holdLimits(bool hold)
{
    if (hold == limitsHeld)
        return;
    limitsHeld = hold;
    if (hold) {
        idleTimer.stop();
        if (totalTimer.isActive()) {
            totalLeftMs = qMax(1, totalTimer.remainingTime());
            totalTimer.stop();
        }
        return;
    }
    if (!reply_)
        return;
    idleTimer.start();
    if (totalLeftMs > 0)
        totalTimer.start(totalLeftMs);
}

// The first look at an answer's head, before any of its body is written: a
// redirect's or an error's body is not the file; encoding, length, range and
// validator are checked against what was asked. False when the reply is
// being aborted.
bool TransferEngine::takeHead()
{
    if (!reply_ || headTaken)
        return outcome.abort == ProgramAbort::None;
    headTaken = true;
    const QVariant statusAttribute = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without HTTP there is no status to go by: the body is the file.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 200;
    // Nothing there to continue from: the error takes its way, the caller may start over.
    if (status == 416 && asksRange())
        outcome.rangeRefused = true;
    if (status < 200 || status >= 300)
        return true;
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    announced = length.isValid() ? length.toLongLong() : -1;
    const QByteArray encoding = reply_->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return failHead(QCoreApplication::translate(
                            "Update", "The server sent the file encoded as %1, though asked for it as stored")
                            .arg(QString::fromLatin1(encoding.left(40))),
                        ProgramAbort::Other, DownloadFailure::ServerError, true);
    if (asksRange()) {
        const QByteArray contentRange = reply_->rawHeader("Content-Range");
        if (status == 206) {
            ContentRange range;
            const bool fits = parseContentRange(contentRange, &range)
                && isAskedRange(contentRange, req.rangeFirst, req.rangeLast, req.rangeTotal)
                && keepsValidator(req.ifRange, reply_->rawHeader("ETag"), reply_->rawHeader("Last-Modified"))
                && (announced < 0 || announced == range.size());
            if (!fits) {
                outcome.rangeRefused = true;
                return failHead(
                    QCoreApplication::translate(
                        "Update",
                        "The server did not continue the download at byte %1 (HTTP %2, Content-Range %3)")
                        .arg(req.rangeFirst)
                        .arg(status)
                        .arg(QString::fromLatin1(contentRange.left(80))),
                    ProgramAbort::Other, DownloadFailure::ServerError, true);
            }
            announced = range.size();
            if (req.fileLength >= 0 && range.total >= 0 && range.total != req.fileLength)
                return failHead(
                    QCoreApplication::translate(
                        "Update", "The server names a file of %1 bytes, not the %2 bytes signed for")
                        .arg(range.total)
                        .arg(req.fileLength),
                    ProgramAbort::Other, DownloadFailure::ServerError, true);
        } else if (status == 200 && req.wholeAnswersRange) {
            // The file changed on the server: this is the whole new one.
            auto *file = qobject_cast<QFileDevice *>(req.body);
            if (file && !file->resize(0))
                return failHead(QCoreApplication::translate("Update", "Unable to write %1: %2")
                                    .arg(QDir::toNativeSeparators(file->fileName()), file->errorString()),
                                ProgramAbort::Other, DownloadFailure::NoAnswer, false);
            req.body->seek(0);
            bodyStart = 0;
            outcome.tookWhole = true;
            if (req.hash && req.hashedBytes && req.hash->active()) {
                req.hash->start();
                *req.hashedBytes = 0;
            }
        } else {
            outcome.rangeRefused = true;
            return failHead(
                QCoreApplication::translate("Update", "The server answered a range with HTTP status %1")
                    .arg(status),
                ProgramAbort::Other, DownloadFailure::ServerError, true);
        }
    }
    const QString vouched = lengthFault(announced, true);
    if (!vouched.isEmpty())
        return failHead(vouched, ProgramAbort::Other, DownloadFailure::ServerError, true);
    if (announced >= 0 && req.bodyCap >= 0 && announced > req.bodyCap)
        return failHead(QCoreApplication::translate("Update", "%1 is larger than %2 bytes")
                            .arg(bodyName())
                            .arg(req.bodyCap),
                        ProgramAbort::Other, DownloadFailure::ServerError, false);
    if (announced >= 0 && !req.reservePath.isEmpty()) {
        const qint64 room = reserve.room();
        if (announced > room)
            return failHead(
                QCoreApplication::translate("Update", "%1 bytes to write, %2 bytes may be written")
                    .arg(announced)
                    .arg(room),
                ProgramAbort::Other, DownloadFailure::DiskFull, true);
    }
    writesBody = true;
    outcome.bodyAnswer = true;
    outcome.etag = reply_->rawHeader("ETag");
    outcome.lastModified = reply_->rawHeader("Last-Modified");
    emit answered();
    return reply_ != nullptr && outcome.abort == ProgramAbort::None;
}

bool TransferEngine::failHead(const QString &reason, ProgramAbort kind, DownloadFailure failure,
                              bool hasFailure)
{
    outcome.hasFailure = hasFailure;
    outcome.failure = failure;
    abort(reason, kind);
    return false;
}

void TransferEngine::abort(const QString &reason, ProgramAbort kind)
{
    if (!reply_)
        return;
    if (outcome.abort == ProgramAbort::None) {
        outcome.reason = reason;
        outcome.abort = kind;
    }
    reply_->abort();
}

void TransferEngine::readBody()
{
    // Data has come, so the network thread has started the request by now.
    NetworkThreadHold::reportUnheldStart();
    if (!reply_ || !takeHead())
        return;
    // While the hash is a queue behind, the rest waits in the reply, whose
    // bounded buffer holds the line back until there is room. The last of a
    // finished reply is taken at once, its add waiting for the room.
    if (hashing && reply_->isRunning() && !hashing->hasRoom([this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (bodyWaits) {
                        bodyWaits = false;
                        readBody();
                    }
                },
                Qt::QueuedConnection);
        })) {
        bodyWaits = true;
        return;
    }
    // Straight to the device, so memory stays flat whatever the size. A
    // failed or short write (disk full, size limit) must not leave a
    // truncated file to be used.
    const QByteArray data = takeReadable();
    if (!writesBody || data.isEmpty())
        return;
    const QString vouched = lengthFault(written + data.size(), false);
    if (!vouched.isEmpty()) {
        outcome.hasFailure = true;
        outcome.failure = DownloadFailure::ServerError;
        abort(vouched, ProgramAbort::Other);
        return;
    }
    if (req.bodyCap >= 0 && written + data.size() > req.bodyCap) {
        abort(QCoreApplication::translate("Update", "%1 is larger than %2 bytes")
                  .arg(bodyName())
                  .arg(req.bodyCap),
              ProgramAbort::Other);
        return;
    }
    if (announced >= 0 && written + data.size() > announced) {
        outcome.hasFailure = true;
        outcome.failure = DownloadFailure::ServerError;
        abort(QCoreApplication::translate("Update", "The server sent more than the %1 bytes it announced")
                  .arg(announced),
              ProgramAbort::Other);
        return;
    }
    if (!req.reservePath.isEmpty() && !reserve.take(data.size())) {
        outcome.hasFailure = true;
        outcome.failure = DownloadFailure::DiskFull;
        abort(QCoreApplication::translate("Update", "%1 more bytes would leave too little free space")
                  .arg(data.size()),
              ProgramAbort::Other);
        return;
    }
    const qint64 at = bodyStart + written;
    auto *file = qobject_cast<QFileDevice *>(req.body);
    if (req.body->write(data) != data.size() || (file && !file->flush())) {
        abort(QCoreApplication::translate("Update", "Unable to write %1: %2")
                  .arg(file ? QDir::toNativeSeparators(file->fileName()) : QStringLiteral("the body"),
                       req.body->errorString()),
              ProgramAbort::Other);
        return;
    }
    written += data.size();
    outcome.bodyBytes = written;
    hashBody(data, at);
    if (!limitsHeld)
        idleTimer.start();
    emit bodyWritten();
}

// Bytes on disk from at join the hash, on its thread, when it has taken the
// file up to them; behind the file, it takes these from it when it catches up.
void TransferEngine::hashBody(const QByteArray &data, qint64 at)
{
    if (!req.hash || !req.hashedBytes || *req.hashedBytes != at || !req.hash->active())
        return;
    if (!hashing)
        hashing = std::make_unique<HashWorker>(*req.hash);
    hashing->add(data);
    *req.hashedBytes += data.size();
}

// Unpaced, all the reply holds; paced, what the pacer allows now, and the
// timer comes back for the rest.
QByteArray TransferEngine::takeReadable()
{
    if (!pacer || !pacer->paces())
        return reply_->readAll();
    const QByteArray data = reply_->read(pacer->allowance(reply_->bytesAvailable()));
    pacer->took(data.size());
    if (reply_->bytesAvailable() > 0 && !paceTimer.isActive())
        paceTimer.start(pacer->waitMs());
    return data;
}

void TransferEngine::readPaced()
{
    readBody();
    // The reply finished while bytes waited in its buffer: it ends with the
    // last of them, or as soon as they are refused.
    if (reply_ && reply_->isFinished()
        && (reply_->bytesAvailable() == 0 || outcome.abort != ProgramAbort::None))
        replyFinished();
}

// Why a body of bodyBytes cannot be the file of the length vouched for: it
// runs past that length, or, whole (as announced, or finished) and asked to
// the file's end, it ends elsewhere. An empty string otherwise.
QString TransferEngine::lengthFault(qint64 bodyBytes, bool whole) const
{
    if (req.fileLength < 0 || bodyBytes < 0)
        return QString();
    const qint64 fileEnd = (outcome.tookWhole ? 0 : req.rangeFirst) + bodyBytes;
    if (fileEnd > req.fileLength)
        return QCoreApplication::translate("Update", "The server sent more than the %1 bytes signed for")
            .arg(req.fileLength);
    if (whole && req.rangeLast < 0 && fileEnd != req.fileLength)
        return QCoreApplication::translate("Update", "The file has %1 bytes, not the %2 bytes signed for")
            .arg(fileEnd)
            .arg(req.fileLength);
    return QString();
}

void TransferEngine::replyFinished()
{
    if (!reply_)
        return;
    QNetworkReply *const finishedReply = reply_;
    // What is left in the reply's buffer is part of the body, also when the
    // connection broke after it (the hash's queue may have left it there).
    if (outcome.abort == ProgramAbort::None
        && (finishedReply->error() == QNetworkReply::NoError || writesBody)) {
        readBody();
        // Paced: the rest is read at the rate, which then ends it here.
        if (reply_ && outcome.abort == ProgramAbort::None && reply_->bytesAvailable() > 0)
            return;
    }
    if (!reply_)
        return; // cancelled while writing
    const QVariant statusAttribute = finishedReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    outcome.status = statusAttribute.toInt();
    outcome.answer = serverAnswerText(
        outcome.status, finishedReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    outcome.cacheControl = finishedReply->rawHeader("Cache-Control");
    if (!writesBody) {
        outcome.etag = finishedReply->rawHeader("ETag");
        outcome.lastModified = finishedReply->rawHeader("Last-Modified");
    }
    const QVariant target = finishedReply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    const QNetworkReply::NetworkError error = finishedReply->error();
    const QString errorText = withoutPassword(finishedReply->errorString(), finishedReply->url());
    dropReply();

    if (error != QNetworkReply::NoError || outcome.abort != ProgramAbort::None) {
        if (outcome.reason.isEmpty())
            outcome.reason = errorText;
        end(Result::End::Failed);
        return;
    }
    if (!target.isNull()) {
        const RedirectStep step = nextRedirect(outcome.url, target.toUrl(), redirects);
        if (!step.refusal.isEmpty()) {
            outcome.reason = step.refusal;
            outcome.hasFailure = true;
            outcome.failure = DownloadFailure::ServerError;
            outcome.answer = QCoreApplication::translate("Update", "a redirect the updater does not follow");
            end(Result::End::Failed);
            return;
        }
        ++redirects;
        qCDebug(redirectedTo) << step.url.toString(QUrl::RemovePassword);
        request(step.url);
        return;
    }
    if (writesBody && !isWholeBody(announced, written)) {
        // A connection cut short without an error: what came is no whole file.
        outcome.reason = QCoreApplication::translate("Update", "The connection closed after %1 of %2 bytes")
                             .arg(written)
                             .arg(announced);
        end(Result::End::Failed);
        return;
    }
    const QString vouched = writesBody ? lengthFault(written, true) : QString();
    if (!vouched.isEmpty()) {
        outcome.reason = vouched;
        end(Result::End::Failed);
        return;
    }
    end(Result::End::Done);
}

void TransferEngine::end(Result::End how)
{
    paceTimer.stop();
    idleTimer.stop();
    totalTimer.stop();
    outcome.end = how;
    emit finished();
}

void TransferEngine::cancel()
{
    if (!reply_)
        return;
    outcome.end = Result::End::Cancelled;
    paceTimer.stop();
    idleTimer.stop();
    totalTimer.stop();
    dropReply();
}

void TransferEngine::dropReply()
{
    // However the request ends, the hash holds every byte written before
    // the caller hears of it, and is the caller's again.
    hashing.reset();
    bodyWaits = false;
    if (!reply_)
        return;
    QNetworkReply *const old = reply_;
    reply_ = nullptr;
    old->disconnect(this);
    old->abort();
    old->deleteLater();
}
