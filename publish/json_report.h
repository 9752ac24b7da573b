#ifndef JSON_REPORT_H
#define JSON_REPORT_H

// The parts of check --json and status --json both print, so a field means
// the same in either. Times are UTC texts ("2027-01-13T17:00:00Z").

#include "publish/installer_blocks.h"
#include "publish/product_files.h"
#include "publish/verdict.h"
#include "rules/changelist_claim.h"
#include "rules/rollout_rules.h"

#include <QJsonObject>

// "kind" (everyone, share, ramp), "share_percent" (for share), "ramp_start"
// and "ramp_days" (for ramp), "share_now" and "text".
QJsonObject rolloutJson(const Rollout &rollout, qint64 now);

// "signed_at", "expires_at", "honoured_until", "seconds_left" (negative once
// past) and "warning" (null unless less than a day is left).
QJsonObject claimJson(const ChangelistClaim &claim, qint64 now);

// "installed", "up_to_date", "offered_not_installed" or "not_offered".
QString outcomeName(Outcome outcome);

// One product as check judges it: "product", "outcome", "version", "reason",
// "summary" (check's line), "signatures_checked", "changelist_signature"
// (claimJson and "verified"; null without a claim), "rollout" (null without
// a claim) and "block_index" ("state" matches, missing or wrong, and
// "problem"; null when the installer was not compared with it).
QJsonObject verdictJson(const ProductFiles &files, const Verdict &verdict, const BlockIndexFinding *blocks,
                        qint64 now);

// Prints the document on stdout, indented.
void printJson(const QJsonObject &document);

#endif
