#include "publish/url_view.h"

#include "rules/transfer_rules.h"
#include "publish/product_files.h"

#include "download/transfer_engine.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>

namespace {

// A transfer that receives nothing this long is given up, as the updater does.
constexpr int idleLimitMs = 60000;

// The updater's cap for a file by its name: a changelist and a signature
// have one, an installer none.
qint64 capFor(const QString &name)
{
    if (name.endsWith(UpdateNames::signatureSuffix))
        return sizeCapFor(SavedFileKind::Signature);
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
{ }

// Through the updater's own transfer engine, so the tool refuses what the
// updater refuses, for the same reasons.
QString UrlView::fetch(const QString &url, qint64 cap, QIODevice *out)
{
    TransferEngine transfers(network);
    TransferEngine::Request request;
    request.url = QUrl(url, QUrl::TolerantMode);
    request.body = out;
    request.bodyCap = cap;
    request.idleLimitMs = idleLimitMs;
    if (const auto *file = qobject_cast<QFile *>(out))
        request.reservePath = file->fileName();
    QEventLoop loop;
    QObject::connect(&transfers, &TransferEngine::finished, &loop, &QEventLoop::quit);
    transfers.start(request);
    loop.exec();
    const TransferEngine::Result &result = transfers.result();
    if (result.done() && result.status >= 200 && result.status < 300)
        return QString();
    const QString reason = result.done() ? result.answer : result.reason;
    return QStringLiteral("%1: %2").arg(url, reason);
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
