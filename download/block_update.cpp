// The installer of an update put together from the blocks of older archives
// on this machine (the product's seed, cut transfers in the run directory)
// and the rest fetched by range; on any failure the whole archive is
// downloaded instead, with the reason in the log and no word to the user of its own.
#include "app/run_directory.h"
#include "app/step_log.h"
#include "app/update.h"
#include "app/user_ownership.h"
#include "cache/seed_cache.h"
#include "download/block_fetch.h"
#include "rules/block_rules.h"
#include "download/partial_record.h"
#include "download/progress_dialog.h"
#include "rules/listing_match.h"
#include "rules/update_names.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Older archives of this product that this run may read: the installers of
// cut transfers in the run directory (the sweep moved the newest one in; it
// may be this version's own, so it is searched first), then the seed kept at
// the last install.
QStringList Update::seedFiles() const
{
    QStringList seeds;
    if (runDirectory) {
        const QDir run(runDirectory->path());
        const QStringList names = run.entryList(
            {UpdateNames::installerStem + QLatin1Char('*') + UpdateNames::savedInstallerSuffix},
            QDir::Files | QDir::NoSymLinks, QDir::Name);
        for (const QString &name : names) {
            const QFileInfo partial(run.filePath(name));
            if (ownedByCurrentUser(partial))
                seeds.append(partial.absoluteFilePath());
        }
    }
    const QString seed = SeedCache::usableSeed(UpdateNames::installerStem);
    if (!seed.isEmpty())
        seeds.append(seed);
    return seeds;
}

// On Yes: from blocks when the listing names the installer's block index and
// there are seeds, else (and after any failure on the way) the whole archive.
void Update::fetchInstaller()
{
    const QString serverName = UpdateNames::installerFileName(installerBaseName,
                                                              UpdateNames::InstallerFile::Served);
    const QString indexName = UpdateNames::installerFileName(installerBaseName,
                                                             UpdateNames::InstallerFile::ServedBlocks);
    const QStringList seeds = seedFiles();
    const bool indexListed = listingHasLine(
        listingPath, [&indexName](const QString &line) { return isBlockIndexLine(line, indexName); });
    if (!runDirectory || !useBlockIndex(indexListed, seeds.size())) {
        qDebug().noquote() << "The whole installer:" << (indexListed ? "no seed" : "no block index listed");
        fetchServerFile(serverName,
                        UpdateNames::installerFileName(installerBaseName, UpdateNames::InstallerFile::Saved));
        return;
    }
    const QString assembled = runDirectory->path() + QLatin1Char('/')
        + UpdateNames::installerFileName(installerBaseName, UpdateNames::InstallerFile::Assembling);
    blockFetch = std::make_unique<BlockFetch>(network, QUrl(baseUrl + indexName), QUrl(baseUrl + serverName),
                                              seeds, assembled);
    blockFetch->setPacer(&pacer);
    // Queued: a failure may come from inside start or a reply's signal, and
    // the whole download starts another transfer.
    connect(blockFetch.get(), &BlockFetch::finished, this, &Update::blockFetchFinished, Qt::QueuedConnection);
    connect(blockFetch.get(), &BlockFetch::progress, this, [this](qint64 done, qint64 total) {
        showProgress();
        progressDialog->networkReplyProgress(done, total);
    });
    qInfo().noquote() << "Fetching the changed blocks of" << serverName << "with" << seeds.size() << "seeds";
    blockFetch->start();
}

void Update::blockFetchFinished(const QString &failure)
{
    if (!blockFetch)
        return; // cancelled meanwhile
    const QString savedName = UpdateNames::installerFileName(installerBaseName,
                                                             UpdateNames::InstallerFile::Saved);
    if (!failure.isEmpty()) {
        qInfo().noquote() << "Fetching the whole installer instead of its blocks:" << failure;
        blockFetch.reset();
        fetchServerFile(UpdateNames::installerFileName(installerBaseName, UpdateNames::InstallerFile::Served),
                        savedName);
        return;
    }
    qInfo().noquote() << QStringLiteral("Installer from blocks: %1 bytes reused from seeds, %2 bytes of it "
                                        "fetched, and the block index of %3 bytes")
                             .arg(blockFetch->reusedBytes())
                             .arg(blockFetch->fetchedBytes() - blockFetch->indexBytes())
                             .arg(blockFetch->indexBytes());
    const QByteArray digest = blockFetch->digest();
    const QString assembled = runDirectory->path() + QLatin1Char('/')
        + UpdateNames::installerFileName(installerBaseName, UpdateNames::InstallerFile::Assembling);
    blockFetch.reset();
    endProgress();
    // A cut transfer of this version is not needed any more.
    const QString path = runDirectory->path() + QLatin1Char('/') + savedName;
    QFile::remove(partialRecordPath(path));
    QFile::remove(path);
    if (!QFile::rename(assembled, path)) {
        qInfo().noquote() << "Fetching the whole installer instead of its blocks: could not rename"
                          << QDir::toNativeSeparators(assembled);
        QFile::remove(assembled);
        fetchServerFile(UpdateNames::installerFileName(installerBaseName, UpdateNames::InstallerFile::Served),
                        savedName);
        return;
    }
    logStep(Step::InstallerSaved, path);
    handOverInstaller(path, digest);
}
