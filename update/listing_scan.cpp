#include "app/update.h"
#include "update/listing_match.h"
#include "update/update_names.h"

#include <QDebug>
#include <QFile>

void Update::scanListing(const QString &path)
{
    listingPath = path;
    qDebug() << listingPath;

    QFile listing(path);
    bool requested = false;
    if (listing.open(QIODevice::ReadOnly) && !listing.atEnd()) {
        do {
            const QString line = QString::fromUtf8(listing.readLine());
            qDebug() << line;
            // Only the first matching line starts the changelist transfer.
            if (!requested && isChangelistLine(line, UpdateNames::changelistName)) {
                requested = true;
                fetchServerFile(UpdateNames::changelistName, UpdateNames::changelistName);
            }
        } while (!listing.atEnd());
    }
    // Nothing on offer on this server: the run is over.
    if (!requested)
        close();
}
