// The listing and changelist requests of a check: asking whether the copy kept
// from the last check is still current, taking it on a 304, and keeping a new
// body once it has passed its checks (the entries: cache/check_cache.h).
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
    checkAnswerKeepable = false;
    if (!CheckCache::keeps(kind))
        return;
    checkAnswerKind = kind;
    // The address that answered, redirects followed.
    checkAnswerUrl = cacheAddress(answer.url);
    checkAnswerValidators = {answer.etag, answer.lastModified};
    checkAnswerKeepable = CheckCache::mayKeepAnswer(answer.status, checkAnswerValidators, answer.cacheControl);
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

void Update::keepForNextCheck(SavedFileKind kind, const QString &path)
{
    if (!checkAnswerKeepable || checkAnswerKind != kind)
        return;
    checkAnswerKeepable = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray body = file.read(sizeCapFor(kind) + 1);
    if (CheckCache::store(kind, checkAnswerUrl, checkAnswerValidators, body))
        qDebug().noquote() << "Kept for the next check:" << checkAnswerUrl.toString();
}
