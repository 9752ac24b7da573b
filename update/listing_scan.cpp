#include "app/support_log.h"
#include "app/update.h"
#include "rules/transfer_rules.h"
#include "rules/listing_match.h"
#include "rules/update_names.h"

#include <QDebug>
#include <QFile>

namespace {

const char *kindName(ListingLineKind kind)
{
    switch (kind) {
    case ListingLineKind::Changelist:
        return "changelist";
    case ListingLineKind::Installer:
        return "installer";
    case ListingLineKind::Signature:
        return "signature";
    case ListingLineKind::BlockIndex:
        return "block index";
    case ListingLineKind::Other:
        break;
    }
    return "other";
}

} // namespace

void Update::scanListing(const QString &path)
{
    listingPath = path;
    qCDebug(SupportLog::savedListing) << listingPath;

    QFile listing(path);
    bool requested = false;
    int lineCount = 0;
    int kindCounts[5] = {};
    const bool readable = listing.open(QIODevice::ReadOnly);
    if (readable && !listing.atEnd()) {
        do {
            const QString line = QString::fromUtf8(listing.readLine());
            ++lineCount;
            // A listing may have thousands of lines: stderr gets them all, the
            // support log only those that concern this product.
            qCDebug(SupportLog::streamOnly) << line;
            const ListingLineKind kind = listingLineKind(line, UpdateNames::changelistName,
                                                         UpdateNames::installerStem);
            ++kindCounts[int(kind)];
            if (kind != ListingLineKind::Other)
                qDebug().nospace() << "Listing line " << lineCount << " (" << kindName(kind) << "): " << line;
            // Only the first matching line starts the changelist transfer.
            if (!requested && kind == ListingLineKind::Changelist) {
                requested = true;
                // A listing that names the changelist is one worth asking about next time.
                stageForNextCheck(SavedFileKind::Listing, path);
                fetchServerFile(UpdateNames::changelistName, UpdateNames::changelistName);
            }
        } while (!listing.atEnd());
    }
    if (readable)
        qInfo().noquote() << QStringLiteral("Listing: %1 bytes, %2 lines; %3 changelist, %4 installer, %5 "
                                            "signature, %6 block index lines")
                                 .arg(listing.size())
                                 .arg(lineCount)
                                 .arg(kindCounts[int(ListingLineKind::Changelist)])
                                 .arg(kindCounts[int(ListingLineKind::Installer)])
                                 .arg(kindCounts[int(ListingLineKind::Signature)])
                                 .arg(kindCounts[int(ListingLineKind::BlockIndex)]);
    else
        qInfo().noquote() << "The listing could not be read:" << listing.errorString();
    // Nothing on offer on this server: the run is over.
    if (!requested)
        close();
}
