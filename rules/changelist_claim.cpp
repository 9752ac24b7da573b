/*
 * Writes and reads the trusted comment of a changelist's signature and checks a read claim against
 * what the run expects. changelistTrustedComment validates every field and writes tab-separated
 * name:value pairs, returning empty if any field cannot be written. parseChangelistClaim splits
 * that text back into a claim. It keeps unknown fields and a malformed rollout in otherFields, in
 * order, so that writing the claim again reproduces them. checkChangelistClaim tests file, product
 * and first line, then expiry through claimHonouredUntil, then age through newestSeenBound, and
 * returns the first failure.
 */
#include "rules/changelist_claim.h"
#include "rules/transfer_rules.h"
#include "rules/utc_text.h"

#include <algorithm>

namespace {

// Names as they stand before the colon; hashedMark is the bare final field, which the parser skips
// rather than refuse as nameless.
const QByteArray timestampField("timestamp");
const QByteArray fileField("file");
const QByteArray productField("product");
const QByteArray expiresField("expires");
const QByteArray sizeField("size");
const QByteArray lineField("line");
const QByteArray hashedMark("hashed");

bool hasControlCharacter(const QByteArray &text)
{
    // The cast keeps UTF-8 bytes 0x80 and above from reading as negative, so only bytes below 0x20
    // (tab and line breaks among them) and DEL count.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

} // namespace

QByteArray changelistTrustedComment(const ChangelistClaim &claim)
{
    const QByteArray file = claim.file.toUtf8();
    const QByteArray product = claim.product.toUtf8();
    const QByteArray line = claim.firstLine.toUtf8();
    // Checked before writing because a tab would split a field and a line break would end the
    // comment; file and product must be non-empty, while the first line may be empty.
    if (claim.signedAt <= 0 || claim.expiresAt <= claim.signedAt || file.isEmpty() || product.isEmpty()
        || line.size() > maxClaimLineBytes || hasControlCharacter(file) || hasControlCharacter(product)
        || hasControlCharacter(line))
        return QByteArray();
    // Fixed fields come first in this order, then the optional size, then the other fields, then
    // the line and the mark.
    QByteArray comment = timestampField + ':' + QByteArray::number(claim.signedAt) + '\t' + fileField + ':'
        + file + '\t' + productField + ':' + product + '\t' + expiresField + ':'
        + QByteArray::number(claim.expiresAt);
    // A negative installerSize means not stated, so no size field is written and a later parse
    // leaves it at -1.
    if (claim.installerSize >= 0)
        comment += '\t' + sizeField + ':' + QByteArray::number(claim.installerSize);
    QList<QPair<QByteArray, QByteArray>> fields = claim.otherFields;
    // The rollout goes after the kept fields; if a malformed rollout is still among otherFields,
    // its name repeats and the duplicate check below returns empty.
    if (claim.rollout.kind != Rollout::Kind::Everyone)
        fields.append({rolloutFieldName, rolloutValue(claim.rollout)});
    QList<QByteArray> names;
    for (const auto &field : fields) {
        // Names must be non-empty and colon-free because the parser splits at the first colon;
        // values may hold colons. A repeated name is refused here, as the parser would refuse it.
        if (field.first.isEmpty() || field.first.contains(':') || hasControlCharacter(field.first)
            || hasControlCharacter(field.second) || names.contains(field.first))
            return QByteArray();
        names << field.first;
        comment += '\t' + field.first + ':' + field.second;
    }
    // Last but for minisign's mark: the line is the one field whose text is the vendor's.
    return comment + '\t' + lineField + ':' + line + '\t' + hashedMark;
}

QString parseChangelistClaim(const QByteArray &trustedComment, ChangelistClaim *claim)
{
    // Filled locally and copied to *claim only on success, so a refused comment leaves the
    // caller's claim as it was.
    ChangelistClaim parsed;
    QList<QByteArray> seen;
    for (const QByteArray &field : trustedComment.split('\t')) {
        // The mark is skipped wherever it stands, not only last.
        if (field == hashedMark)
            continue;
        const int colon = field.indexOf(':');
        // A colon index of -1 (no colon) or 0 (empty name) both land here; the message quotes at
        // most 64 bytes of the field.
        if (colon <= 0)
            return QStringLiteral("the signature's trusted comment has a field without a name: \"%1\"")
                .arg(QString::fromUtf8(field.left(64)));
        const QByteArray name = field.left(colon);
        const QByteArray value = field.mid(colon + 1);
        // Any repeated name is refused, unknown ones included.
        if (seen.contains(name))
            return QStringLiteral("the signature's trusted comment gives \"%1\" twice")
                .arg(QString::fromUtf8(name));
        seen << name;
        if (name == timestampField || name == expiresField) {
            const qint64 seconds = canonicalNumber(value);
            // A negative result from canonicalNumber is taken as malformed.
            if (seconds < 0)
                return QStringLiteral("the signature's trusted comment has a malformed %1")
                    .arg(QString::fromUtf8(name));
            (name == timestampField ? parsed.signedAt : parsed.expiresAt) = seconds;
        } else if (name == sizeField) {
            parsed.installerSize = canonicalNumber(value);
            if (parsed.installerSize < 0)
                return QStringLiteral("the signature's trusted comment has a malformed size");
        } else if (name == fileField) {
            parsed.file = QString::fromUtf8(value);
        } else if (name == productField) {
            parsed.product = QString::fromUtf8(value);
        } else if (name == lineField) {
            parsed.firstLine = QString::fromUtf8(value);
        } else if (name == rolloutFieldName) {
            // A rollout that parses is not kept in otherFields. A refused one is kept there as
            // written, with its reason in rolloutRefusal.
            parsed.rolloutRefusal = parseRollout(value, &parsed.rollout);
            if (!parsed.rolloutRefusal.isEmpty())
                parsed.otherFields.append({name, value});
        } else {
            parsed.otherFields.append({name, value});
        }
    }
    // size and rollout are optional; a comment lacking any of these five fields is refused, e.g.
    // one with no line field.
    for (const QByteArray &name : {timestampField, fileField, productField, expiresField, lineField}) {
        if (!seen.contains(name))
            return QStringLiteral("the signature's trusted comment has no %1 (not a signed changelist's)")
                .arg(QString::fromUtf8(name));
    }
    *claim = parsed;
    return QString();
}

void setClaimRollout(ChangelistClaim *claim, const Rollout &rollout)
{
    // Walks backwards so each removeAt shifts only entries already visited; every rollout entry
    // goes, and the refusal is cleared with it.
    for (int i = claim->otherFields.size() - 1; i >= 0; --i) {
        if (claim->otherFields[i].first == rolloutFieldName)
            claim->otherFields.removeAt(i);
    }
    claim->rollout = rollout;
    claim->rolloutRefusal.clear();
}

qint64 claimHonouredUntil(const ChangelistClaim &claim)
{
    // Example: signed at 1765700000 with expires a week later, the claim is honoured only until
    // 1765872800, two days after signing.
    return std::min(claim.expiresAt, claim.signedAt + maxClaimLifetimeSeconds);
}

qint64 newestSeenBound(qint64 signedAt, qint64 now)
{
    // Example: with now at 1000 and a claim signed at 201000, the kept time is 87400, now plus one
    // day.
    return std::min(signedAt, now + futureClaimMarginSeconds);
}

ClaimCheck checkChangelistClaim(const ChangelistClaim &claim, const ClaimExpectation &expected)
{
    using Kind = ClaimCheck::Kind;
    // Identity is checked before time, so a claim for another file reports OtherFile even when it
    // has also expired.
    if (claim.file != expected.file)
        return {Kind::OtherFile,
                QStringLiteral("the signature is for %1, not for %2").arg(claim.file, expected.file)};
    if (claim.product != expected.product)
        return {Kind::OtherProduct,
                QStringLiteral("the changelist is signed for %1, not for %2")
                    .arg(claim.product, expected.product)};
    if (claim.firstLine != expected.firstLine)
        return {Kind::OtherFirstLine,
                QStringLiteral("the signature vouches for the first line \"%1\", not \"%2\"")
                    .arg(claim.firstLine, expected.firstLine)};
    const qint64 honouredUntil = claimHonouredUntil(claim);
    // A claim whose honoured time equals now already counts as expired.
    if (honouredUntil <= expected.now)
        return {Kind::Expired,
                QStringLiteral("the changelist's signature expired on %1 (signed on %2)")
                    .arg(utcText(honouredUntil), utcText(claim.signedAt))};
    // -1 means no claim accepted before, so the age test is skipped; a stored time is first
    // clamped through newestSeenBound.
    const qint64 newestSeen = expected.newestSeen < 0 ? -1
                                                      : newestSeenBound(expected.newestSeen, expected.now);
    // A claim signed at exactly the newest seen time passes, so the same claim fetched again is
    // still accepted.
    if (newestSeen >= 0 && claim.signedAt < newestSeen)
        return {Kind::OlderThanSeen,
                QStringLiteral("the changelist was signed on %1, before the one already seen (signed on %2)")
                    .arg(utcText(claim.signedAt), utcText(newestSeen))};
    return {Kind::Accepted, QString()};
}
