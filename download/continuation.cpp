// The installer's partial file across tries and runs: continuing it from a
// record left beside it, the answer to a range, the tries after a broken
// transfer, and what is kept for the next run when they are spent.
#include "app/build_config.h"
#include "app/run_directory.h"
#include "app/update.h"
#include "download/partial_record.h"
#include "rules/transfer_rules.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

// A record holds the URL without user name or password: they never reach the disk.
QUrl recordedUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo);
}

} // namespace

// The bytes of savedFile to continue from when its record says they are the
// ones url gives; otherwise both files are removed and the download starts at 0.
qint64 Update::partialToContinue(const QString &savedFile, const QUrl &url)
{
    const QString recordPath = partialRecordPath(savedFile);
    const std::optional<PartialRecord> record = readPartialRecord(recordPath);
    const QFileInfo file(savedFile);
    installerTransfer.validator = RangeValidator();
    // A run killed in the middle wrote on after its last record: those bytes
    // are dropped, the recorded ones are known to be the validator's.
    if (record && record->url == recordedUrl(url) && file.isFile() && !file.isSymLink()
        && file.size() >= record->bytes
        && (file.size() == record->bytes || QFile::resize(savedFile, record->bytes))) {
        installerTransfer.validator.kind = record->validatorKind == PartialRecord::Validator::ETag
            ? RangeValidator::Kind::ETag
            : RangeValidator::Kind::LastModified;
        installerTransfer.validator.value = record->validator;
        qInfo().noquote() << "Continuing" << file.fileName() << "from byte" << record->bytes;
        return record->bytes;
    }
    if (file.exists() || QFileInfo::exists(recordPath)) {
        qInfo().noquote() << "Not continuing" << file.fileName() << ": its record does not fit; removed";
        QFile::remove(savedFile);
        QFile::remove(recordPath);
    }
    return 0;
}

// The hash of a signed build covers the file from its first byte. The bytes
// already there (an earlier try's or run's) are taken from the file a slice
// at a time between events, so a large partial neither holds up the request
// nor freezes the dialog; the body's own bytes join once the hash has caught up.
void Update::hashFileStart(qint64 bytes)
{
    // Kept while it has taken no more than the bytes this request continues.
    if (bytes <= 0 || !installerTransfer.hash.active() || installerTransfer.hashedBytes > bytes) {
        installerTransfer.hash.start();
        installerTransfer.hashedBytes = 0;
    }
    if (installerTransfer.hashedBytes < bytes)
        installerTransfer.hashCatchUpTimer.start(0);
    else
        installerTransfer.hashCatchUpTimer.stop();
}

// Takes up to limit more bytes of the installer file into the hash. False
// once it has caught up with the file, or could not read it: then the hash
// stops, and with no digest the signature check refuses.
bool Update::hashFileSlice(qint64 limit)
{
    QFile file(installerTransfer.path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(installerTransfer.hashedBytes)) {
        installerTransfer.hash.stop();
        return false;
    }
    const QByteArray chunk = file.read(limit);
    if (chunk.isEmpty()) {
        if (file.error() != QFileDevice::NoError)
            installerTransfer.hash.stop();
        return false;
    }
    installerTransfer.hash.add(chunk);
    installerTransfer.hashedBytes += chunk.size();
    return true;
}

void Update::hashCatchUp()
{
    // A few milliseconds of work a slice: the dialog and the transfer go on between them.
    if (!installerTransfer.hash.active() || !hashFileSlice(4 * 1024 * 1024))
        installerTransfer.hashCatchUpTimer.stop();
}

// After a broken installer transfer: the next try is set for later while the
// dialog stays up. False when no try is left or the failure is not one to try again.
bool Update::scheduleContinuation(int httpStatus, ProgramAbort abort)
{
    const qint64 bytes = QFileInfo(installerTransfer.path).size();
    const int delay = continuationDelayMs(httpStatus, abort, bytes, installerTransfer.continuationsSpent);
    if (delay < 0)
        return false;
    // True at every moment of the wait, so whatever ends the run finds a record that fits.
    writeInstallerRecord();
    qInfo() << "Trying the installer again in" << delay / 1000 << "s, from byte"
            << (installerTransfer.validator.kind == RangeValidator::Kind::None ? 0 : bytes);
    installerTransfer.continuationTimer.start(delay);
    return true;
}

void Update::continueInstaller()
{
    ++installerTransfer.continuationsSpent;
    // Without a validator the bytes there cannot be matched to the server's: start over.
    const qint64 bytes = QFileInfo(installerTransfer.path).size();
    installerTransfer.resumeOffset = installerTransfer.validator.kind == RangeValidator::Kind::None ? 0
                                                                                                    : bytes;
    outputFile = openOutputFile(installerTransfer.path, installerTransfer.resumeOffset > 0);
    if (!outputFile) {
        endProgress();
        close();
        return;
    }
    beginRequest(installerTransfer.nextTryUrl());
}

// After a 416 or a range that does not fit: the whole file once more, at once.
void Update::startInstallerOver()
{
    installerTransfer.restartSpent = true;
    installerTransfer.resumeOffset = 0;
    qInfo() << "Downloading the installer again from its start";
    outputFile = openOutputFile(installerTransfer.path);
    if (!outputFile) {
        endProgress();
        close();
        return;
    }
    beginRequest(installerTransfer.nextTryUrl());
}

bool Update::writeInstallerRecord()
{
    const QString recordPath = partialRecordPath(installerTransfer.path);
    PartialRecord record;
    record.url = recordedUrl(installerTransfer.requestedUrl);
    record.validatorKind = installerTransfer.validator.kind == RangeValidator::Kind::ETag
        ? PartialRecord::Validator::ETag
        : PartialRecord::Validator::LastModified;
    record.validator = installerTransfer.validator.value;
    record.bytes = QFileInfo(installerTransfer.path).size();
    if (installerTransfer.validator.kind != RangeValidator::Kind::None
        && writePartialRecord(recordPath, record))
        return true;
    QFile::remove(recordPath);
    return false;
}

// The tries are spent: bytes that came over a connection that broke stay in
// the run directory with their record, for the next run to continue. Nothing
// is kept after the program stopped the transfer itself (full disk, write
// error, an answer it could not use) or without a validator to continue with.
void Update::keepOrRemovePartialInstaller(ProgramAbort abort)
{
    const bool broken = abort == ProgramAbort::None || abort == ProgramAbort::Stalled;
    if (broken && runDirectory && QFileInfo(installerTransfer.path).size() > 0 && writeInstallerRecord()) {
        runDirectory->keep(installerTransfer.path);
        runDirectory->keep(partialRecordPath(installerTransfer.path));
        qInfo().noquote() << "Kept" << QFileInfo(installerTransfer.path).size() << "bytes of"
                          << QFileInfo(installerTransfer.path).fileName() << "for the next run";
        return;
    }
    QFile::remove(installerTransfer.path);
    QFile::remove(partialRecordPath(installerTransfer.path));
}
