#include "publish/url_view.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// A transfer that receives nothing this long is given up, as the updater does.
constexpr int idleLimitMs = 60000;

} // namespace

UrlView::UrlView(const QString &baseUrl)
    : baseUrl(baseUrl)
{
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QString UrlView::fetch(const QString &url, QIODevice *out)
{
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(idleLimitMs);
    QString failure;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&]() {
        idle.start();
        const QByteArray chunk = reply->readAll();
        if (out->write(chunk) != chunk.size() && failure.isEmpty()) {
            failure = QStringLiteral("could not be stored: %1").arg(out->errorString());
            reply->abort();
        }
    });
    QObject::connect(&idle, &QTimer::timeout, reply, [&]() {
        failure = QStringLiteral("nothing received for %1 s").arg(idleLimitMs / 1000);
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start();
    loop.exec();
    const QByteArray rest = reply->readAll();
    if (failure.isEmpty() && out->write(rest) != rest.size())
        failure = QStringLiteral("could not be stored: %1").arg(out->errorString());
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    reply->deleteLater();
    return failure.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(url, failure);
}

QString UrlView::listing(QByteArray *body)
{
    if (!listingFetched) {
        QBuffer buffer(&listingBody);
        buffer.open(QIODevice::WriteOnly);
        listingFailure = fetch(baseUrl, &buffer);
        listingFetched = true;
    }
    *body = listingBody;
    return listingFailure;
}

QString UrlView::file(const QString &name, QByteArray *body)
{
    QBuffer buffer(body);
    buffer.open(QIODevice::WriteOnly);
    return fetch(baseUrl + name, &buffer);
}

QString UrlView::localCopy(const QString &name, QString *path)
{
    if (!downloads.isValid())
        return QStringLiteral("no temporary directory: %1").arg(downloads.errorString());
    QFile out(downloads.filePath(name));
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("%1 could not be written: %2").arg(out.fileName(), out.errorString());
    const QString failure = fetch(baseUrl + name, &out);
    if (!failure.isEmpty())
        return failure;
    *path = out.fileName();
    return QString();
}
