/*
 * Gives the JSON forms of check's results. verdictJson builds each product's object from its
 * verdict, adding claim and rollout objects only when a claim was read, and a block index object
 * only when one is passed. Empty strings become JSON null throughout, and printJson writes one
 * indented document to stdout.
 */
#include "publish/json_report.h"

#include "publish/changelist_signing.h"
#include "rules/utc_text.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cstdio>

namespace {

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// Wrong is named by the fall-through after the switch, which also covers any value outside the
// three states.
QString blockStateName(BlockIndexFinding::State state)
{
    switch (state) {
    case BlockIndexFinding::State::Matches:
        return QStringLiteral("matches");
    case BlockIndexFinding::State::Missing:
        return QStringLiteral("missing");
    case BlockIndexFinding::State::Wrong:
        break;
    }
    return QStringLiteral("wrong");
}

} // namespace

QJsonObject rolloutJson(const Rollout &rollout, qint64 now)
{
    QJsonObject json;
    switch (rollout.kind) {
    case Rollout::Kind::Everyone:
        json.insert(QStringLiteral("kind"), QStringLiteral("everyone"));
        break;
    case Rollout::Kind::Share:
        json.insert(QStringLiteral("kind"), QStringLiteral("share"));
        json.insert(QStringLiteral("share_percent"), rollout.sharePercent);
        break;
    case Rollout::Kind::Ramp:
        json.insert(QStringLiteral("kind"), QStringLiteral("ramp"));
        json.insert(QStringLiteral("ramp_start"), utcText(rollout.rampStart));
        json.insert(QStringLiteral("ramp_days"), rollout.rampDays);
        break;
    }
    // share_now and text are present for every kind. Kind-specific fields appear only for share
    // and ramp.
    json.insert(QStringLiteral("share_now"), rolloutShare(rollout, now));
    json.insert(QStringLiteral("text"), rolloutText(rollout, now));
    return json;
}

QJsonObject claimJson(const ChangelistClaim &claim, qint64 now)
{
    const qint64 until = claimHonouredUntil(claim);
    return {{QStringLiteral("signed_at"), utcText(claim.signedAt)},
            {QStringLiteral("expires_at"), utcText(claim.expiresAt)},
            {QStringLiteral("honoured_until"), utcText(until)},
            {QStringLiteral("seconds_left"), double(until - now)},
            {QStringLiteral("warning"), textOrNull(expiryWarning(claim, now))}};
}

QString outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Installed:
        return QStringLiteral("installed");
    case Outcome::UpToDate:
        return QStringLiteral("up_to_date");
    case Outcome::OfferedNotInstalled:
        return QStringLiteral("offered_not_installed");
    case Outcome::NotOffered:
        // NotOffered is named by the fall-through after the switch.
        break;
    }
    return QStringLiteral("not_offered");
}

QJsonObject verdictJson(const ProductFiles &files, const Verdict &verdict, const BlockIndexFinding *blocks,
                        qint64 now)
{
    QJsonObject json{{QStringLiteral("product"), files.product},
                     {QStringLiteral("outcome"), outcomeName(verdict.outcome)},
                     {QStringLiteral("version"), textOrNull(verdict.version)},
                     {QStringLiteral("reason"), textOrNull(verdict.reason)},
                     {QStringLiteral("summary"), verdictText(files, verdict)},
                     {QStringLiteral("signatures_checked"), verdict.signaturesChecked}};
    QJsonValue signature;
    QJsonValue rollout;
    // A negative signedAt means no claim, and then changelist_signature and rollout are both null.
    if (verdict.claim.signedAt >= 0) {
        QJsonObject claim = claimJson(verdict.claim, now);
        // "verified" repeats signaturesChecked, so an unverified claim is still reported with its
        // times.
        claim.insert(QStringLiteral("verified"), verdict.signaturesChecked);
        signature = claim;
        rollout = rolloutJson(verdict.rollout, now);
    }
    json.insert(QStringLiteral("changelist_signature"), signature);
    json.insert(QStringLiteral("rollout"), rollout);
    QJsonValue index;
    // A null blocks pointer, as check passes for a product that is not installable, gives
    // block_index null.
    if (blocks)
        index = QJsonObject{{QStringLiteral("state"), blockStateName(blocks->state)},
                            {QStringLiteral("problem"), textOrNull(blocks->reason)}};
    json.insert(QStringLiteral("block_index"), index);
    return json;
}

void printJson(const QJsonObject &document)
{
    // toJson's indented output ends in a newline, so nothing is added after it.
    const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}
