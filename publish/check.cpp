/*
 * Reports, for each product, what a files directory or a live server would offer the updater and
 * whether it would be installed. runCheck reads the options, builds one ServerView over a local
 * directory or a URL, and picks the products: the one --product names, or those from
 * checkedProducts. Each product then goes through checkProduct. Its verdict, its signature and
 * rollout lines, and for an installable product the block-index finding are printed as they come,
 * or gathered into one JSON document printed at the end. publicKeyLines turns the --public-key
 * values into the newline-joined key lines kept in the settings that every check reads.
 */
#include "publish/check.h"

#include "publish/changelist_signing.h"
#include "publish/command_line.h"
#include "publish/installer_blocks.h"
#include "publish/json_report.h"
#include "publish/regular_file.h"
#include "publish/release_plan.h"
#include "publish/server_view.h"
#include "publish/url_view.h"
#include "publish/verdict.h"
#include "rules/listing_match.h"
#include "rules/signature.h"
#include "rules/version_rules.h"
#include "rules/utc_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <memory>

namespace {

// A public key given as its base64 line or as a minisign .pub file.
QByteArray publicKeyFrom(const QString &lineOrFile)
{
    // A value that names no regular file is taken as the base64 line itself. A mistyped path
    // therefore reaches parsePublicKeys as text and is reported as "no public key".
    if (!QFileInfo(lineOrFile).isFile())
        return lineOrFile.trimmed().toLatin1();
    QFile file(lineOrFile);
    // An unreadable file gives an empty line, which publicKeyLines reports as no public key.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // The key is the file's second line; value(1) gives an empty array for a one-line file, so
    // such a file yields no key.
    return file.readAll().split('\n').value(1).trimmed();
}

// The products whose current installer lies in a local files directory.
QStringList productsInDirectory(const QString &dir)
{
    // Holds product names, in productNames order.
    QStringList present;
    for (const QString &name : productNames()) {
        ProductFiles files;
        productFilesFor(name, &files);
        QFile changelist;
        // A product whose changelist cannot be opened as a regular file in dir is skipped.
        if (!openRegularFile(QDir(dir).filePath(files.changelist), &changelist).isEmpty())
            continue;
        // The version is used to build the installer's file name only when it is non-empty and
        // unsafeVersionReason gives no reason against it.
        const QString version = offeredVersion(changelist.readAll());
        if (!version.isEmpty() && unsafeVersionReason(version).isEmpty()
            && QFileInfo(QDir(dir).filePath(files.installerName(version))).isFile())
            present << name;
    }
    return present;
}

// The products whose changelist the listing links, and those named in
// present: a listing that leaves out a product whose installer is there is
// stale (its page overwritten by another release's) and must not pass
// unchecked. All of them when the listing links none.
QList<ProductFiles> checkedProducts(ServerView &server, const QStringList &present)
{
    QList<ProductFiles> all;
    QList<ProductFiles> checked;
    bool anyLinked = false;
    QByteArray listing;
    // The call's return value is not looked at here. When no line links a changelist, every
    // product is checked.
    server.listing(&listing);
    const QStringList lines = listingLines(listing);
    for (const QString &name : productNames()) {
        ProductFiles files;
        productFilesFor(name, &files);
        all << files;
        bool linked = false;
        for (const QString &line : lines)
            linked = linked || isChangelistLine(line, files.changelist);
        anyLinked = anyLinked || linked;
        if (linked || present.contains(name))
            checked << files;
    }
    // Example: the listing links only A and B's installer is present, so A and B are checked. When
    // the listing links nothing, every product is returned and present makes no difference.
    return anyLinked ? checked : all;
}

} // namespace

// With no keys given, lines is set empty and no error is returned; runCheck then checks as an
// unsigned build and reports signatures_checked false.
QString publicKeyLines(const QStringList &given, QByteArray *lines)
{
    QByteArrayList keyLines;
    for (const QString &each : given) {
        const QByteArray line = publicKeyFrom(each);
        QList<MinisignPublicKey> keys;
        // Stops at the first value that parses as no key, naming that value in the error.
        if (line.isEmpty() || !parsePublicKeys(line, &keys).isEmpty())
            return QStringLiteral("no public key in %1").arg(each);
        // Byte-equal lines are kept once, so the same key given as a line and as its .pub file
        // counts as one key.
        if (!keyLines.contains(line))
            keyLines << line;
    }
    *lines = keyLines.join('\n');
    if (keyLines.isEmpty())
        return QString();
    QList<MinisignPublicKey> keys;
    // Each key was read alone above: what is left is two with the same id.
    if (!parsePublicKeys(*lines, &keys).isEmpty())
        return QStringLiteral("two of the public keys given share a key id, so a signature's id cannot tell "
                              "which of them made it");
    return QString();
}

int runCheck(const QStringList &arguments, const QString &archiver)
{
    QCommandLineParser parser;
    // The day count uses integer division. A lifetime of 1209600 seconds prints 14, and any
    // remainder of a day is dropped.
    parser.setApplicationDescription(
        QStringLiteral(
            "Reads a files directory (as a server without directory listings serves it: index.html is "
            "the listing) or a live server's files directory the way the updater does, and prints for "
            "each product what would be offered and installed, or why not. With public keys it also tells "
            "until when installs honour the changelist's signature (at most %1 days after it was made) and "
            "warns when less than a day is left. "
            "Exit code 0 when every product checked would be installed, or is installed already "
            "(--installed) and would be installed over an older version.")
            .arg(maxClaimLifetimeSeconds / (24 * 3600)));
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("A local files directory."),
                                 QStringLiteral("FILES_DIR"));
    const QCommandLineOption url(QStringLiteral("url"),
                                 QStringLiteral("The server's files directory, as compiled into the updater "
                                                "(ends in /)."),
                                 QStringLiteral("URL"));
    const QCommandLineOption publicKey(
        QStringLiteral("public-key"),
        QStringLiteral("A public key the updater is built with (its base64 line, or "
                       "the .pub file); give each of a build's keys, all are trusted. The "
                       "changelist and the installer must carry a signature that verifies "
                       "with one of them. Without it, as an unsigned build."),
        QStringLiteral("KEY"));
    const QCommandLineOption installed(
        QStringLiteral("installed"),
        QStringLiteral("The installed version: is the offered one taken over it? "
                       "(a signed build takes only a greater version)"),
        QStringLiteral("VERSION"));
    const QCommandLineOption product(
        QStringLiteral("product"),
        QStringLiteral("Check only this product (default: every product the listing "
                       "links a changelist of, and with --dir every product whose current "
                       "installer is in the directory)."),
        QStringLiteral("PRODUCT"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print one JSON document on stdout instead of the lines."));
    parser.addOptions({dir, url, publicKey, installed, product, json});
    // No option is required here, because exactly one of --dir and --url is checked below. A value
    // of -1 means go on.
    const int parsed = parseSubcommand(
        parser, arguments,
        QStringLiteral("(--dir FILES_DIR | --url URL) [--public-key KEY]... [--installed VERSION] [--product "
                       "PRODUCT] [--json]"),
        {});
    if (parsed >= 0)
        return parsed;
    const QString sub = QStringLiteral("check");
    // Giving both options, or neither, is the same usage error.
    if (parser.isSet(dir) == parser.isSet(url))
        return usageError(sub, QStringLiteral("give either --dir or --url"));
    if (parser.isSet(url) && !parser.value(url).endsWith(QLatin1Char('/')))
        return usageError(sub, QStringLiteral("the URL of a files directory ends in /"));

    CheckSettings settings;
    settings.archiver = archiver;
    settings.installedVersion = parser.value(installed);
    // Taken once, so every product's rollout share and expiry are measured against the same
    // moment.
    settings.now = QDateTime::currentSecsSinceEpoch();
    // A bad key is reported as a usage error before any server is read.
    const QString badKey = publicKeyLines(parser.values(publicKey), &settings.publicKey);
    if (!badKey.isEmpty())
        return usageError(sub, badKey);

    settings.downloaded = parser.isSet(url);
    // The view is owned here and lent by reference to every check below.
    std::unique_ptr<ServerView> server;
    if (parser.isSet(dir))
        server = std::make_unique<DirectoryView>(parser.value(dir));
    else
        server = std::make_unique<UrlView>(parser.value(url));

    QList<ProductFiles> products;
    // --product checks the one named product whatever the listing links. An unknown name lists the
    // valid ones.
    if (parser.isSet(product)) {
        ProductFiles files;
        if (!productFilesFor(parser.value(product), &files))
            return usageError(
                sub,
                QStringLiteral("--product must be one of %1").arg(productNames().join(QStringLiteral(", "))));
        products << files;
    } else {
        // With --url nothing is present locally, so only the listing's links decide.
        products = checkedProducts(
            *server, parser.isSet(dir) ? productsInDirectory(parser.value(dir)) : QStringList());
    }

    const bool asJson = parser.isSet(json);
    // Lines go out as each product is checked; JSON once all are.
    const auto print = [asJson](const QString &line) {
        if (!asJson)
            printOut(line);
    };
    QJsonArray checked;
    bool allInstalled = true;
    for (const ProductFiles &files : products) {
        const Verdict verdict = checkProduct(*server, files, settings);
        print(verdictText(files, verdict));
        // A negative signedAt is treated as no changelist claim, and then no signature or rollout
        // line is printed. A claim read without keys has its rollout printed as unverified and
        // gets no expiry lines.
        if (verdict.claim.signedAt >= 0 && !verdict.signaturesChecked) {
            print(QStringLiteral("%1: rollout (as the changelist's signature states it, not verified): %2")
                      .arg(files.product, rolloutText(verdict.rollout, settings.now)));
        } else if (verdict.claim.signedAt >= 0) {
            print(QStringLiteral("%1: changelist signed until %2")
                      .arg(files.product, utcText(claimHonouredUntil(verdict.claim))));
            print(QStringLiteral("%1: rollout: %2")
                      .arg(files.product, rolloutText(verdict.rollout, settings.now)));
            // The warning is printed only when expiryWarning returns text.
            const QString warning = expiryWarning(verdict.claim, settings.now);
            if (!warning.isEmpty())
                print(QStringLiteral("%1: warning: %2").arg(files.product, warning));
        }
        // Only Installed and UpToDate count as passing. Any other outcome makes the exit code
        // ExitRefused.
        const bool installable = verdict.outcome == Outcome::Installed
            || verdict.outcome == Outcome::UpToDate;
        allInstalled = allInstalled && installable;
        if (!installable) {
            // A product that fails gets its JSON entry without a block index, and its index is not
            // fetched.
            checked.append(verdictJson(files, verdict, nullptr, settings.now));
            continue;
        }
        // A missing index only costs the users a whole download; a wrong one is a broken upload.
        const QString installer = files.installerName(verdict.version);
        const BlockIndexFinding blocks = checkInstallerBlockIndex(*server, installer, verdict.archivePath);
        // Nothing is printed for a matching index.
        if (blocks.state != BlockIndexFinding::State::Matches)
            print(blockIndexFindingText(files.product, files.blockIndexName(verdict.version), blocks));
        // Only a Wrong index fails the run. A Missing one is printed as a warning and the run can
        // still end ExitDone.
        allInstalled = allInstalled && blocks.state != BlockIndexFinding::State::Wrong;
        checked.append(verdictJson(files, verdict, &blocks, settings.now));
    }
    const int code = allInstalled ? ExitDone : ExitRefused;
    if (asJson) {
        // The JSON names whichever of --dir and --url was given, with its value as typed.
        const QJsonObject source = parser.isSet(dir)
            ? QJsonObject{{QStringLiteral("dir"), parser.value(dir)}}
            : QJsonObject{{QStringLiteral("url"), parser.value(url)}};
        printJson(
            {{QStringLiteral("command"), QStringLiteral("check")},
             {QStringLiteral("source"), source},
             {QStringLiteral("installed"),
              settings.installedVersion.isEmpty() ? QJsonValue() : QJsonValue(settings.installedVersion)},
             {QStringLiteral("signatures_checked"), !settings.publicKey.isEmpty()},
             {QStringLiteral("exit_code"), code},
             {QStringLiteral("products"), checked}});
    }
    return code;
}
