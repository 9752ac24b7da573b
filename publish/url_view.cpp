#include "publish/url_view.h"

#include "download/transfer_rules.h"
#include "publish/product_files.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// A transfer that receives nothing this long is given up, as the updater does.
constexpr int idleLimitMs = 60000;

// The updater's cap for a file by its name: a changelist has one, an
// installer or a signature none.
qint64 capFor(const QString &name)
{
    for (const QString &product : productNames()) {
        ProductFiles files;
        productFilesFor(product, &files);
        if (name == files.changelist)
            return sizeCapFor(SavedFileKind::Changelist);
    }
    return -1;
}

} // namespace

UrlView::UrlView(const QString &baseUrl)
    : baseUrl(baseUrl)
{
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QString UrlView::fetch(const QString &url, qint64 cap, QIODevice *out)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // Bodies are counted against the cap as they arrive; a compressed one
    // would be inflated in memory, past any cap, before a byte was counted.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = network.get(request);
    // The network thread waits for the reads below instead of piling the body up.
    reply->setReadBufferSize(1024 * 1024);
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(idleLimitMs);
    QString failure;
    qint64 received = 0;
    auto refuse = [&](const QString &why) {
        if (failure.isEmpty())
            failure = why;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&]() {
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (!encoding.isEmpty() && encoding != "identity")
            refuse(QStringLiteral("the server sent it encoded as %1 though asked for no encoding")
                       .arg(QString::fromLatin1(encoding)));
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && exceedsSizeCap(cap, announced.toLongLong(), 0))
            refuse(QStringLiteral("it is announced as %1 bytes, more than the %2 the updater reads")
                       .arg(announced.toLongLong())
                       .arg(cap));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&]() {
        idle.start();
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (exceedsSizeCap(cap, -1, received))
            refuse(QStringLiteral("it is more than the %1 bytes the updater reads").arg(cap));
        else if (out->write(chunk) != chunk.size())
            refuse(QStringLiteral("could not be stored: %1").arg(out->errorString()));
    });
    QObject::connect(&idle, &QTimer::timeout, reply,
                     [&]() { refuse(QStringLiteral("nothing received for %1 s").arg(idleLimitMs / 1000)); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start();
    loop.exec();
    if (failure.isEmpty()) {
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (exceedsSizeCap(cap, -1, received))
            failure = QStringLiteral("it is more than the %1 bytes the updater reads").arg(cap);
        else if (out->write(rest) != rest.size())
            failure = QStringLiteral("could not be stored: %1").arg(out->errorString());
    }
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
        listingFailure = fetch(baseUrl, sizeCapFor(SavedFileKind::Listing), &buffer);
        listingFetched = true;
    }
    *body = listingBody;
    return listingFailure;
}

QString UrlView::file(const QString &name, QByteArray *body)
{
    QBuffer buffer(body);
    buffer.open(QIODevice::WriteOnly);
    return fetch(baseUrl + name, capFor(name), &buffer);
}

QString UrlView::localCopy(const QString &name, QString *path)
{
    if (!downloads.isValid())
        return QStringLiteral("no temporary directory: %1").arg(downloads.errorString());
    QFile out(downloads.filePath(name));
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("%1 could not be written: %2").arg(out.fileName(), out.errorString());
    const QString failure = fetch(baseUrl + name, -1, &out);
    if (!failure.isEmpty())
        return failure;
    *path = out.fileName();
    return QString();
}
