#ifndef CLAIM_RECORD_H
#define CLAIM_RECORD_H

#include "rules/changelist_claim.h"

#include <QString>
#include <optional>

// The last claim this tool signed for a product into a files directory, kept
// beside the secret key, so a refresh does not take the rollout from the
// served directory alone: an older signature put back there is noticed.
// <key>.claims/<Product>-<16 hex digits of the directory's path hash> holds two
// lines: "dir:<the directory's absolute path>" and the claim's trusted comment.

QString claimRecordPath(const QString &keyPath, const QString &product, const QString &filesDir);

// Reads the record at path; none when there is none for filesDir. Why it
// cannot be read, or an empty string.
QString readClaimRecord(const QString &path, const QString &filesDir, std::optional<ChangelistClaim> *record);

// Replaces the record at path with claim, its directory made open to its owner
// alone when missing. Why not, or an empty string.
QString writeClaimRecord(const QString &path, const QString &filesDir, const ChangelistClaim &claim);

// writeClaimRecord, with a note on stderr when it fails: the signature is in
// place by then, and only a later check against the record is lost.
void noteClaimRecord(const QString &path, const QString &filesDir, const ChangelistClaim &claim);

#endif
