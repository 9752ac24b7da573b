#ifndef URL_VIEW_H
#define URL_VIEW_H

#include "publish/server_view.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

class QIODevice;

// A live server's files directory, fetched with plain GET requests the way the
// updater builds them: the base URL for the listing, base URL + name for a file.
class UrlView : public ServerView
{
public:
    explicit UrlView(const QString &baseUrl);
    QString listing(QByteArray *body) override;
    QString file(const QString &name, QByteArray *body) override;
    QString localCopy(const QString &name, QString *path) override;

private:
    // At most cap bytes (-1: any size): a longer body is refused unread past the cap.
    QString fetch(const QString &url, qint64 cap, QIODevice *out);

    QString baseUrl;
    QNetworkAccessManager network;
    QTemporaryDir downloads;
    // Fetched once: every product is looked up in the same listing.
    bool listingFetched = false;
    QByteArray listingBody;
    QString listingFailure;
};

#endif
