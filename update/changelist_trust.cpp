// A signed build compares nothing before the changelist's own signature has
// passed (rules/changelist_claim.h): the signature is fetched right after the
// changelist, through the same engine and the same conditional request, and
// only an authentic, current claim for this product and this first line goes
// on to the version check.
#include "app/build_config.h"
#include "app/error_box.h"
#include "app/update.h"
#include "cache/install_id.h"
#include "cache/trust_record.h"
#include "rules/changelist_claim.h"
#include "rules/rollout_rules.h"
#include "rules/signature.h"
#include "rules/update_names.h"
#include "rules/version_rules.h"
#include "rules/utc_text.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

namespace {

QByteArray readCapped(const QString &path, SavedFileKind kind)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(sizeCapFor(kind) + 1);
}

} // namespace

void Update::changelistArrived(const QString &path)
{
    // Read once: what the signature vouches for is what the version check reads.
    changelist = readCapped(path, SavedFileKind::Changelist);
    // Staged while the answer's validators are at hand; kept only once the
    // run has accepted it.
    const bool usable = isChangelistFirstLine(changelistFirstLine(changelist));
    if (usable)
        stageForNextCheck(SavedFileKind::Changelist, path);
    if (!isSignedBuild()) {
        // Nothing vouches for it beyond its own checks.
        if (usable)
            acceptCheck();
        checkVersion(changelist);
        return;
    }
    const QString signatureName = UpdateNames::changelistName + UpdateNames::signatureSuffix;
    fetchServerFile(signatureName, signatureName);
}

void Update::checkChangelistSignature(const QString &signaturePath)
{
    const QByteArray signatureText = readCapped(signaturePath, SavedFileKind::ChangelistSignature);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    TrustRecord::Record record = TrustRecord::load(UpdateNames::productName);

    QList<MinisignPublicKey> keys;
    MinisignSignature signature;
    ChangelistClaim claim;
    QString refusal = parsePublicKeys(QByteArray(updatePublicKeys), &keys);
    if (refusal.isEmpty())
        refusal = verifyDataSignature(changelist, signatureText, keys, UpdateNames::changelistName,
                                      &signature);
    if (refusal.isEmpty())
        refusal = parseChangelistClaim(signature.trustedComment, &claim);
    ClaimCheck check;
    if (refusal.isEmpty()) {
        check = checkChangelistClaim(claim,
                                     {UpdateNames::changelistName, UpdateNames::productName,
                                      changelistFirstLine(changelist), now, record.accepted});
        refusal = check.reason;
    }
    if (!refusal.isEmpty()) {
        // What one forged answer left in the cache must not be what every
        // later check is told is unchanged: it goes, and a copy of it this
        // run went on with is asked for once more, without it.
        if (checkRound.refuse() && !checkAskedAgain) {
            checkAskedAgain = true;
            qInfo().noquote() << "The changelist kept from the last check was refused:" << refusal
                              << "; asking the server again";
            fetchServerFile(UpdateNames::changelistName, UpdateNames::changelistName);
            return;
        }
        qInfo().noquote() << "No update offered: the changelist's signature was refused:" << refusal;
        if (check.stale())
            tellOfFreeze(TrustRecord::afterStale(record, now), now, refusal);
        close();
        return;
    }

    stageForNextCheck(SavedFileKind::ChangelistSignature, signaturePath);
    acceptCheck();
    if (!TrustRecord::store(UpdateNames::productName,
                            TrustRecord::afterAccepted(record, claim.signedAt, now)))
        qInfo() << "The changelist's signing time could not be kept for the next check";
    qInfo().noquote() << QStringLiteral("The changelist's signature verified: signed on %1, current until %2")
                             .arg(utcText(claim.signedAt), utcText(claimHonouredUntil(claim)));
    acceptedClaim = claim;
    checkVersion(changelist);
}

// A server that keeps offering an expired or replayed changelist may be
// withholding an update: after a week of it the user hears so, once a week.
void Update::tellOfFreeze(TrustRecord::Record record, qint64 now, const QString &reason)
{
    const bool tells = TrustRecord::tellsOfFreeze(record, now);
    if (tells)
        record = TrustRecord::afterTold(record, now);
    TrustRecord::store(UpdateNames::productName, record);
    if (!tells)
        return;
    const qint64 days = (now - record.staleSince) / (24 * 3600);
    showErrorBox(
        this,
        // Told only after a week, so never singular in English; some languages
        // have more than one plural form past seven (Russian, Polish).
        tr("The updater could not make sure that %1 is up to date: for %n days the update server "
           "has offered no current update list. The installed version keeps working. If this goes on, "
           "contact the vendor.",
           nullptr, int(days))
            .arg(UpdateNames::productName),
        reason);
}

// A release the vendor stages reaches this install only once the share of
// installs it is offered to covers this install's place (rules/rollout_rules.h).
bool Update::withinRollout(const QString &version)
{
    if (!acceptedClaim)
        return true;
    if (!acceptedClaim->rolloutRefusal.isEmpty()) {
        qInfo().noquote() << "Not offering" << version << ":" << acceptedClaim->rolloutRefusal;
        return false;
    }
    const Rollout &rollout = acceptedClaim->rollout;
    if (rollout.kind == Rollout::Kind::Everyone)
        return true;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const double share = rolloutShare(rollout, now);
    const double position = rolloutPosition(installId(), version);
    const QString where = QStringLiteral("staged rollout %1; this install's place %2 %")
                              .arg(rolloutText(rollout, now))
                              .arg(position, 0, 'f', 1);
    if (!isInRollout(position, share)) {
        qInfo().noquote() << QStringLiteral("Not offering %1 yet: outside its %2").arg(version, where);
        return false;
    }
    qInfo().noquote() << QStringLiteral("Offering %1 within its %2").arg(version, where);
    return true;
}
