// The listing, changelist and signature requests of a check: asking whether
// the copy kept from the last check is still current, taking it on a 304, and
// keeping new bodies once the run has accepted them (the entries:
// cache/check_cache.h; the round: cache/check_round.h).
#include "app/update.h"
#include "download/download_failure.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A password never reaches the cache; the same address with another one is the same file.
QUrl cacheAddress(const QUrl &url)
{
    return url.adjusted(QUrl::RemovePassword);
}

} // namespace

QList<QPair<QByteArray, QByteArray>> Update::conditionalHeaders(SavedFileKind kind, const QUrl &address) const
{
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!CheckCache::keeps(kind))
        return headers;
    const std::optional<CheckCache::Entry> kept = CheckCache::load(kind, cacheAddress(address));
    if (!kept)
        return headers;
    for (const auto &header : CheckCache::conditionalHeaders(kept->validators))
        headers.append({header.first, header.second});
    return headers;
}

void Update::noteCheckAnswer(SavedFileKind kind, const TransferEngine::Result &answer)
{
    if (!CheckCache::keeps(kind))
        return;
    const CheckCache::Validators validators{answer.etag, answer.lastModified};
    // The address that answered, redirects followed.
    checkRound.noteAnswer(kind, cacheAddress(answer.url), validators,
                          CheckCache::mayKeepAnswer(answer.status, validators, answer.cacheControl),
                          answer.status == 304);
}

bool Update::takeNotModified(SavedFileKind kind, int httpStatus, const QString &path)
{
    if (!CheckCache::keeps(kind))
        return true;
    const std::optional<CheckCache::Entry> kept = httpStatus == 304
        ? CheckCache::load(kind, cacheAddress(currentUrl))
        : std::nullopt;
    switch (CheckCache::answerUse(httpStatus, kept.has_value())) {
    case CheckCache::AnswerUse::Body:
        return true;
    case CheckCache::AnswerUse::Kept: {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(kept->body) == kept->body.size()) {
            qInfo().noquote() << "Unchanged since the last check:"
                              << currentUrl.toString(QUrl::RemovePassword);
            return true;
        }
        QFile::remove(path);
        failTransfer(tr("Unable to write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()),
                     DownloadFailure::NoAnswer, QString());
        return false;
    }
    case CheckCache::AnswerUse::Failed:
        break;
    }
    QFile::remove(path);
    failTransfer(tr("The server answered that %1 is unchanged, but no copy of it is kept")
                     .arg(QFileInfo(path).fileName()),
                 DownloadFailure::ServerError, serverAnswerText(httpStatus, QStringLiteral("Not Modified")));
    return false;
}

void Update::stageForNextCheck(SavedFileKind kind, const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        checkRound.stage(kind, file.read(sizeCapFor(kind) + 1));
}

void Update::acceptCheck()
{
    for (const QUrl &address : checkRound.accept())
        qDebug().noquote() << "Kept for the next check:" << address.toString();
}
