#ifndef VERDICT_H
#define VERDICT_H

#include "publish/product_files.h"
#include "rules/changelist_claim.h"
#include "rules/rollout_rules.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class ServerView;

// What the updater would do with a server for one product.
enum class Outcome {
    NotOffered,          // no prompt: the run ends without a word
    OfferedNotInstalled, // a prompt, then an "Error" box and nothing installed
    Installed,           // a prompt, then the new product unpacked and started
    // No prompt, as the installed version is the one offered, and an install
    // that has not updated yet would be offered it and install it.
    UpToDate,
};

struct Verdict
{
    Outcome outcome = Outcome::NotOffered;
    QString version;     // the version offered, when one is
    QString reason;      // why nothing is offered or installed, or that it is installed already
    QString archivePath; // the installer as checked, when it would be installed or is up to date
    // The changelist's signed claim, once it is taken (signedAt -1 otherwise);
    // without public keys, read unverified from the signature when there is one.
    ChangelistClaim claim = {};
    Rollout rollout = {};           // how far the release reaches, as the claim says
    bool signaturesChecked = false; // with public keys
    bool archiveTested = false;     // the archiver tested the installer
};

struct CheckSettings
{
    QByteArray publicKey;     // base64 lines (parsePublicKeys); empty: a build that verifies nothing
    QString installedVersion; // empty: any installed version that would be offered
    QString archiver;         // the archiver program that tests the installer; empty: not tested
    qint64 now = 0;           // seconds since 1970 (UTC): the changelist's signature must not have expired
    // The installer is a download: without public keys nothing verifies it,
    // so the archiver never sees it.
    bool downloaded = false;
};

// The listing split as the updater reads it: lines with their terminators.
QStringList listingLines(const QByteArray &listing);

// Follows the updater's steps over the server for one product: listing,
// changelist link, the changelist's signature (with a public key), first
// line, version, installer line, installer, signature and the archive's
// contents.
Verdict checkProduct(ServerView &server, const ProductFiles &files, const CheckSettings &settings);

// A sentence of the rules the updater shares, which it shows on its own, as it
// reads after a colon in one of this tool's lines: its first word in lower case,
// unless that word is a name (KELVANTIR_Changelist.txt).
QString asContinuation(const QString &sentence);

// One line for the vendor: "<product>: ..." without a line end.
QString verdictText(const ProductFiles &files, const Verdict &verdict);

#endif
