/*
 * Implements the status subcommand, which reports what a files directory publishes for each
 * product in it. runStatus parses the options and keys, finds the products that have a changelist
 * or an installer, and calls productReport for each one. productReport reads everything through
 * one DirectoryView. It runs the same checkProduct verdict that check uses, then adds each
 * published installer's signature, the changelist signature and its claim, the rollout the claim
 * states, and the cost of an update from the previous release. Each report holds the same facts
 * twice, as text lines and as a JSON object, and runStatus prints one form or the other. The exit
 * code is ExitDone only when every product found is consistent.
 */
#include "publish/status.h"

#include "publish/changelist_signing.h"
#include "publish/check.h"
#include "publish/command_line.h"
#include "publish/json_report.h"
#include "publish/prune_plan.h"
#include "publish/release_plan.h"
#include "publish/server_view.h"
#include "publish/status_plan.h"
#include "rules/signature.h"
#include "rules/version_rules.h"
#include "rules/utc_text.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <atomic>

namespace {

// A signature as the updater would judge it with the keys given.
struct SignatureState
{
    QString state;   // "valid", "invalid", "missing", or "unchecked" without keys
    QString problem; // why invalid or missing
};

// Order matters: an unreadable .sig file is reported as "missing" before the key check, so a
// missing signature still shows when no key was given. Each later step runs only while failure is
// empty, so the first failure among key parsing, signature parsing and signatureRefusal is the one
// reported. The installer is judged as the file under dir.
SignatureState installerSignature(DirectoryView &view, const QString &dir, const QString &installer,
                                  const QByteArray &publicKey)
{
    QByteArray text;
    // view.file returns an error text, which is empty on success.
    const QString unread = view.file(installer + UpdateNames::signatureSuffix, &text);
    if (!unread.isEmpty())
        return {QStringLiteral("missing"), unread};
    if (publicKey.isEmpty())
        return {QStringLiteral("unchecked"), QString()};
    QList<MinisignPublicKey> keys;
    QString failure = parsePublicKeys(publicKey, &keys);
    MinisignSignature signature;
    if (failure.isEmpty())
        failure = parseSignatureFile(text, &signature);
    if (failure.isEmpty())
        failure = signatureRefusal(QDir(dir).filePath(installer), installer, keys, signature);
    return failure.isEmpty() ? SignatureState{QStringLiteral("valid"), QString()}
                             : SignatureState{QStringLiteral("invalid"), failure};
}

// The changelist's signature: whether it verifies with the keys, and its claim read without them.
SignatureState changelistSignature(DirectoryView &view, const ProductFiles &files,
                                   const QByteArray &changelist, const QByteArray &publicKey,
                                   ChangelistClaim *claim)
{
    // "missing" is returned when the signature file cannot be read, whether or not keys were
    // given.
    QByteArray text;
    const QString unread = view.file(files.changelistSignature(), &text);
    if (!unread.isEmpty())
        return {QStringLiteral("missing"), unread};
    MinisignSignature signature;
    ChangelistClaim read;
    // The signature is parsed and its trusted comment is read as a claim even without keys, so the
    // claim's times can be shown unverified.
    QString failure = parseSignatureFile(text, &signature);
    if (failure.isEmpty())
        failure = parseChangelistClaim(signature.trustedComment, &read);
    // claim is written only when both parses succeed; otherwise the caller's object stays as
    // constructed, and productReport tests signedAt >= 0 to decide whether a claim was read.
    if (failure.isEmpty())
        *claim = read;
    // A parse failure gives "invalid" even without keys, so "unchecked" means the signature parsed
    // but was not verified.
    if (failure.isEmpty() && !publicKey.isEmpty()) {
        QList<MinisignPublicKey> keys;
        failure = parsePublicKeys(publicKey, &keys);
        if (failure.isEmpty())
            failure = verifyDataSignature(changelist, text, keys, files.changelist, &signature);
    }
    if (!failure.isEmpty())
        return {QStringLiteral("invalid"), failure};
    return {publicKey.isEmpty() ? QStringLiteral("unchecked") : QStringLiteral("valid"), QString()};
}

// Gives one decimal, for example 12.345 becomes "12.3 %".
QString percentText(double percent)
{
    return QString::number(percent, 'f', 1) + QStringLiteral(" %");
}

// json and lines carry the same facts, one for each output mode; consistent decides the exit code.
struct ProductReport
{
    QJsonObject json;
    QStringList lines;
    bool consistent = false;
};

// What an update from previous to the current release fetches; the reason
// when it cannot be told.
QString previousUpdateCost(DirectoryView &view, const QString &dir, const ProductFiles &files,
                           const Verdict &verdict, const BlockIndexFinding &blocks, const QString &previous,
                           UpdateCost *cost)
{
    // notOffered and notInstalled verdicts leave archivePath empty, so only Installed and UpToDate
    // verdicts get this far.
    if (verdict.archivePath.isEmpty())
        return QStringLiteral("the current installer would not be installed");
    if (previous.isEmpty())
        return QStringLiteral("no earlier release's installer in the directory");
    // With no block index the updater fetches the whole installer, so the cost is its full size.
    // For example, a 40,000,000-byte installer gives fetched = installer = 40,000,000, which is
    // 100.0 %.
    if (blocks.state == BlockIndexFinding::State::Missing) {
        // This is the size of the local copy checkProduct took.
        const qint64 size = QFileInfo(verdict.archivePath).size();
        *cost = {false, size, size};
        return QString();
    }
    if (blocks.state == BlockIndexFinding::State::Wrong)
        return QStringLiteral("the block index does not describe the current installer");
    QByteArray bytes;
    BlockIndex index;
    // The block index is the one named for the offered version, read through the same view.
    QString failure = view.file(files.blockIndexName(verdict.version), &bytes);
    if (failure.isEmpty())
        failure = parseBlockIndex(bytes, &index);
    if (!failure.isEmpty())
        return failure;
    BlockMatcher matcher(index);
    // Nothing ever sets this flag, so the scan runs to its end.
    const std::atomic<bool> stop{false};
    // The previous release's installer in dir is the only seed, standing in for what an install of
    // that release holds.
    failure = scanSeeds(matcher, {QDir(dir).filePath(files.installerName(previous))}, stop);
    if (!failure.isEmpty())
        return failure;
    *cost = updateCost(index, matcher.plan(), matcher.reusedBytes(), bytes.size());
    return QString();
}

ProductReport productReport(const QString &dir, const ProductFiles &files, const CheckSettings &settings)
{
    DirectoryView view(dir);
    ProductReport report;
    const QString &product = files.product;
    const Verdict verdict = checkProduct(view, files, settings);
    BlockIndexFinding blocks;
    // Only an Installed verdict gets its block index checked. Other outcomes keep a default
    // BlockIndexFinding, and verdictJson receives nullptr for them.
    const bool judged = verdict.outcome == Outcome::Installed;
    if (judged)
        blocks = checkInstallerBlockIndex(view, files.installerName(verdict.version), verdict.archivePath);
    // Consistent means statusProblem found no problem.
    const QString problem = statusProblem(verdict, blocks);
    report.consistent = problem.isEmpty();
    report.json = verdictJson(files, verdict, judged ? &blocks : nullptr, settings.now);

    QByteArray changelist;
    // Whether the changelist could be read decides this, whatever the verdict was. So the first
    // line and the offered version are shown even for a product that check refuses.
    const bool hasChangelist = view.file(files.changelist, &changelist).isEmpty();
    const QString firstLine = hasChangelist ? changelistFirstLine(changelist) : QString();
    const QString current = hasChangelist ? offeredVersion(changelist) : QString();
    report.lines << (report.consistent ? QStringLiteral("%1: consistent: offers %2 (first line \"%3\")")
                                             .arg(product, current, firstLine)
                                       : QStringLiteral("%1: not consistent: %2").arg(product, problem));
    report.json.insert(QStringLiteral("consistent"), report.consistent);
    report.json.insert(QStringLiteral("problem"), problem.isEmpty() ? QJsonValue() : QJsonValue(problem));
    report.json.insert(QStringLiteral("first_line"), hasChangelist ? QJsonValue(firstLine) : QJsonValue());
    report.json.insert(QStringLiteral("offered_version"),
                       current.isEmpty() ? QJsonValue() : QJsonValue(current));

    // The served names feed the installer list and previousRelease below.
    const QStringList names = servedFileNames(dir);
    QJsonArray installers;
    for (const QString &version : publishedVersions(files, names)) {
        const QString name = files.installerName(version);
        // The size is read from the file in dir; QFileInfo gives 0 for a file that does not exist.
        const qint64 size = QFileInfo(QDir(dir).filePath(name)).size();
        const SignatureState signature = installerSignature(view, dir, name, settings.publicKey);
        const QString indexName = files.blockIndexName(version);
        // This tests only that the index is among the served names. Whether it describes the
        // installer is judged by checkInstallerBlockIndex above, and only for the offered version.
        const bool indexed = names.contains(indexName);
        QJsonObject installer{
            {QStringLiteral("version"), version},
            {QStringLiteral("name"), name},
            {QStringLiteral("bytes"), double(size)},
            {QStringLiteral("signature"), signature.state},
            {QStringLiteral("signature_problem"),
             signature.problem.isEmpty() ? QJsonValue() : QJsonValue(signature.problem)},
            {QStringLiteral("block_index"), indexed ? QJsonValue(indexName) : QJsonValue()}};
        installers.append(installer);
        // The chained arg calls fill the placeholders in order: the first fills %1 to %3,
        // arg(size) fills %4, and the last fills %5 to %7, where %6 is either empty or "
        // (problem)".
        report.lines << QStringLiteral("%1: installer %2: %3, %4 bytes, signature %5%6, %7")
                            .arg(product, version, name)
                            .arg(size)
                            .arg(signature.state,
                                 signature.problem.isEmpty() ? QString()
                                                             : QStringLiteral(" (%1)").arg(signature.problem),
                                 indexed ? QStringLiteral("block index %1").arg(indexName)
                                         : QStringLiteral("no block index"));
    }
    report.json.insert(QStringLiteral("installers"), installers);

    ChangelistClaim claim;
    QJsonValue signatureJson;
    bool claimVerified = false;
    if (hasChangelist) {
        const SignatureState signature = changelistSignature(view, files, changelist, settings.publicKey,
                                                             &claim);
        QJsonObject json{{QStringLiteral("state"), signature.state},
                         {QStringLiteral("problem"),
                          signature.problem.isEmpty() ? QJsonValue() : QJsonValue(signature.problem)}};
        QString when;
        // A negative signedAt means no claim was read, so no times are shown.
        if (claim.signedAt >= 0) {
            const QJsonObject times = claimJson(claim, settings.now);
            for (auto it = times.begin(); it != times.end(); ++it)
                json.insert(it.key(), it.value());
            when = QStringLiteral(", signed %1, honoured until %2")
                       .arg(utcText(claim.signedAt), utcText(claimHonouredUntil(claim)));
        }
        signatureJson = json;
        // The claim counts as verified only when a key was given and verification passed;
        // "unchecked" does not count.
        claimVerified = signature.state == QLatin1String("valid");
        report.lines << QStringLiteral("%1: changelist signature: %2%3%4")
                            .arg(product, signature.state,
                                 signature.problem.isEmpty() ? QString()
                                                             : QStringLiteral(" (%1)").arg(signature.problem),
                                 when);
    }
    report.json.insert(QStringLiteral("changelist_signature"), signatureJson);

    // As the claim states it, verified or not; none without one.
    const Rollout &rollout = claim.rollout;
    QJsonValue rolloutValue;
    // The rollout is shown whenever a claim was read and its rollout parsed, even when the claim
    // is unverified; the line then says so.
    if (claim.signedAt >= 0 && claim.rolloutRefusal.isEmpty()) {
        rolloutValue = rolloutJson(rollout, settings.now);
        report.lines << QStringLiteral("%1: rollout%2: %3")
                            .arg(product,
                                 claimVerified ? QString()
                                               : QStringLiteral(" (as the claim states it, not verified)"),
                                 rolloutText(rollout, settings.now));
    }
    report.json.insert(QStringLiteral("rollout"), rolloutValue);

    // With no offered version there is no previous release, and previousUpdateCost reports that.
    const QString previous = current.isEmpty() ? QString() : previousRelease(files, names, current);
    UpdateCost cost;
    // cost is filled only when the returned reason is empty.
    const QString notComputed = previousUpdateCost(view, dir, files, verdict, blocks, previous, &cost);
    QJsonObject update{
        {QStringLiteral("from_version"), previous.isEmpty() ? QJsonValue() : QJsonValue(previous)},
        {QStringLiteral("computed"), notComputed.isEmpty()}};
    if (notComputed.isEmpty()) {
        update.insert(QStringLiteral("from_blocks"), cost.fromBlocks);
        update.insert(QStringLiteral("fetched_bytes"), double(cost.fetchedBytes));
        update.insert(QStringLiteral("installer_bytes"), double(cost.installerBytes));
        // For example, 5,000,000 bytes fetched of a 20,000,000-byte installer gives 25.0.
        update.insert(QStringLiteral("fetched_percent"), cost.fetchedPercent());
        report.lines << QStringLiteral("%1: update from %2 fetches %3 of %4 bytes (%5)%6")
                            .arg(product, previous)
                            .arg(cost.fetchedBytes)
                            .arg(cost.installerBytes)
                            .arg(percentText(cost.fetchedPercent()),
                                 cost.fromBlocks ? QString() : QStringLiteral(", the whole installer"));
    } else {
        update.insert(QStringLiteral("why_not"), notComputed);
        report.lines << QStringLiteral("%1: update from the previous release: not computed: %2")
                            .arg(product, notComputed);
    }
    report.json.insert(QStringLiteral("update_from_previous"), update);
    return report;
}

// The products with a changelist or an installer in the directory.
QList<ProductFiles> productsFound(const QString &dir)
{
    // The served names are read once and tested for every known product name.
    const QStringList names = servedFileNames(dir);
    QList<ProductFiles> found;
    for (const QString &name : productNames()) {
        ProductFiles files;
        productFilesFor(name, &files);
        // A product counts if it has its changelist or any published installer. So a directory
        // holding only old installers is still reported.
        if (names.contains(files.changelist) || !publishedVersions(files, names).isEmpty())
            found << files;
    }
    return found;
}

} // namespace

// Prints a product's lines straight after its report is built. JSON mode instead gathers all
// reports and prints one document at the end.
int runStatus(const QStringList &arguments, const QString &archiver)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tells what a files directory publishes for each product in it: the version offered, the installers "
        "with their sizes, signatures and block indexes, the changelist's signature and until when installs "
        "honour it, the rollout that applies now, and what an update from the previous release fetches. "
        "Exit code 0 when check would accept every product, 1 when not (the reason on the product's line)."));
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("The files directory."),
                                 QStringLiteral("FILES_DIR"));
    const QCommandLineOption publicKey(
        QStringLiteral("public-key"),
        QStringLiteral(
            "A public key the updater is built with (its base64 line, or the .pub file); give each "
            "of a build's keys. Without it, signatures are not checked."),
        QStringLiteral("KEY"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print one JSON document on stdout instead of the lines."));
    parser.addOptions({dir, publicKey, json});
    const int parsed = parseSubcommand(parser, arguments,
                                       QStringLiteral("--dir FILES_DIR [--public-key KEY]... [--json]"),
                                       {QStringLiteral("dir")});
    // A non-negative result from parseSubcommand is returned at once as the exit code.
    if (parsed >= 0)
        return parsed;
    CheckSettings settings;
    settings.archiver = archiver;
    // One timestamp serves all products, so every claim and rollout is judged at the same instant.
    settings.now = QDateTime::currentSecsSinceEpoch();
    // Every --public-key value is gathered into settings.publicKey. An unreadable key is a usage
    // error before any file is read.
    const QString badKey = publicKeyLines(parser.values(publicKey), &settings.publicKey);
    if (!badKey.isEmpty())
        return usageError(QStringLiteral("status"), badKey);
    const QString filesDir = parser.value(dir);
    if (!QFileInfo(filesDir).isDir()) {
        printError(QStringLiteral("%1 is not a directory").arg(filesDir));
        return ExitRefused;
    }

    const QList<ProductFiles> products = productsFound(filesDir);
    // consistent starts false when no product is found, so an empty directory exits ExitRefused.
    bool consistent = !products.isEmpty();
    QJsonArray reports;
    // In JSON mode the empty case shows only as an empty products array with consistent false.
    if (products.isEmpty() && !parser.isSet(json))
        printOut(QStringLiteral("%1: no product's changelist or installer")
                     .arg(QDir::toNativeSeparators(filesDir)));
    for (const ProductFiles &files : products) {
        const ProductReport report = productReport(filesDir, files, settings);
        consistent = consistent && report.consistent;
        reports.append(report.json);
        if (!parser.isSet(json)) {
            for (const QString &line : report.lines)
                printOut(line);
        }
    }
    // ExitRefused is returned whenever any product has a problem.
    const int code = consistent ? ExitDone : ExitRefused;
    if (parser.isSet(json))
        printJson({{QStringLiteral("command"), QStringLiteral("status")},
                   {QStringLiteral("dir"), filesDir},
                   {QStringLiteral("signatures_checked"), !settings.publicKey.isEmpty()},
                   {QStringLiteral("consistent"), consistent},
                   {QStringLiteral("exit_code"), code},
                   {QStringLiteral("products"), reports}});
    return code;
}
