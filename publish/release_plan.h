#ifndef RELEASE_PLAN_H
#define RELEASE_PLAN_H

#include "publish/product_files.h"
#include "rules/changelist_claim.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a release is asked to do.
struct ReleaseRequest
{
    ProductFiles files;
    QString version;
    QString notes; // first line in the brackets, further lines below it
    bool signing = false;
    int keep = 0; // with --keep: how many of the newest releases stay; 0 removes none
    // When signing, the changelist's signature is made at now (seconds since
    // 1970) and holds for validityDays.
    qint64 now = 0;
    int validityDays = defaultChangelistValidityDays;
    // Not signing on purpose (--unsigned): the changelist's signature, which
    // would no longer match, goes.
    bool stopSigning = false;
    bool replaceFutureSignature = false; // see clockRefusal
};

// The files directory as it is.
struct DirectoryState
{
    QStringList fileNames;               // the files served, index page left out
    QByteArray changelist;               // the product's changelist, empty when there is none
    QStringList hiddenNames = {};        // the hidden files, where a release cut short leaves what it staged
    QByteArray indexPage = {};           // the index page as it is, empty when there is none
    QByteArray changelistSignature = {}; // the changelist's signature file as it is, empty when there is none
};

// What the release writes.
struct ReleasePlan
{
    QString installerName;
    QString signatureName;           // empty when not signing
    QString blockIndexName;          // "<installer>.blocks"
    QByteArray changelist;           // the new changelist, whole
    QString changelistSignatureName; // empty when not signing
    ChangelistClaim changelistClaim; // what that signature states
    QString currentVersion;          // the version of the changelist's first line before, or empty
    QStringList fileNamesAfter;      // sorted, as the index page lists them
    QStringList removedFiles;        // the older releases' files --keep removes
    QStringList leftoverFiles;       // what releases cut short left, removed first
    QString staleSignatureName;      // the changelist's signature an unsigned release removes, or empty
};

// The versions a changelist has an entry for.
QStringList changelistVersions(const QByteArray &changelist);

// What releases cut short (killed before their changelist was in place) left:
// the product's release files of versions its changelist has no entry for,
// unless the index page names them and they are not above the version the
// changelist offers (older files published by other means), and hidden files
// staged for, or moved aside from, any name a release writes. Only the
// directory's lock makes them left over rather than another's work.
QStringList cutReleaseLeftovers(const ProductFiles &files, const DirectoryState &state);

// Why a file of the directory cannot be linked from the index page (a control
// character in its name would break the page's lines), or an empty string.
QString fileNameRefusal(const QString &name);

// The changelist with the new entry on top: "V [first notes line]" and the
// further lines of the notes, then the earlier changelist unchanged.
QByteArray changelistWithEntry(const QByteArray &changelist, const QString &version, const QString &notes);

// The version a changelist offers now, as the updater reads its first line,
// or an empty string when the first line offers none.
QString offeredVersion(const QByteArray &changelist);

// Why the updater would show other notes under the prompt's details than
// these, or an empty string.
QString notesRefusal(const QString &notes);

// Why the release would not be taken by the updater or is already published,
// or an empty string and the plan.
QString releaseRefusal(const ReleaseRequest &request, const DirectoryState &state, ReleasePlan *plan);

#endif
