/*
 * Tests the publishing tool's decision functions with Qt Test data-driven slots. Each *_data slot
 * builds a table of rows, and the matching slot fetches one row at a time, calls one function and
 * compares its refusal text or plan with the row. Most checks work on lists of names and byte
 * arrays held in a DirectoryState or RefreshState, not on a real directory; only the archive,
 * password-file, signing and dry-run tests touch files, all inside the one temporary directory
 * member. initTestCase must run first: it initialises libsodium, which key generation and random
 * payloads need, and fills the product fixture that every other test reads. Refusals are matched
 * by substring, so a row fixes only the part of the message it names.
 */
#include "rules/changelist_claim.h"
#include "rules/signature.h"
#include "publish/archive_check.h"
#include "publish/changelist_signing.h"
#include "publish/dry_run.h"
#include "publish/index_page.h"
#include "publish/keygen.h"
#include "publish/password.h"
#include "publish/product_files.h"
#include "publish/prune_plan.h"
#include "publish/refresh_plan.h"
#include "publish/release_plan.h"
#include "publish/rollout.h"
#include "publish/secret_key.h"
#include "publish/signing.h"
#include "publish/status_plan.h"
#include "publish/verdict.h"
#include "rules/listing_match.h"
#include "rules/release_notes.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>
#include <unistd.h>

// The publishing tool's own decisions: what a release may publish, what it
// writes, which old releases a prune removes, which archives and key files it
// takes, that what it signs passes the updater's own signature check, and
// when a changelist's signature may be made again.
class PublishRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase before every other slot, and runs each test once per row that its
    // same-named _data slot adds.
    void initTestCase();
    void rolloutOptions_data();
    void rolloutOptions();
    void releaseRefusal_data();
    void releaseRefusal();
    void releaseWithoutKey_data();
    void releaseWithoutKey();
    void newChangelist();
    void notesAsTheUpdaterShowsThem_data();
    void notesAsTheUpdaterShowsThem();
    void indexPageLinks();
    void prunedFiles_data();
    void prunedFiles();
    void cutReleaseLeftovers_data();
    void cutReleaseLeftovers();
    void fileNameRefusal_data();
    void fileNameRefusal();
    void archives_data();
    void archives();
    void secretKeyFiles();
    void passwordFiles_data();
    void passwordFiles();
    void passwordDescriptors();
    void passwordSources_data();
    void passwordSources();
    void newPasswords_data();
    void newPasswords();
    void signaturesPassTheUpdatersCheck();
    void releaseSignsTheChangelist_data();
    void releaseSignsTheChangelist();
    void refresh_data();
    void refresh();
    void rolloutRecord_data();
    void rolloutRecord();
    void clockBeforeTheCurrentSignature_data();
    void clockBeforeTheCurrentSignature();
    void expiryWarning_data();
    void expiryWarning();
    void optionValues_data();
    void optionValues();
    void dryRunWritesNothing_data();
    void dryRunWritesNothing();
    void statusProblem_data();
    void statusProblem();
    void previousRelease_data();
    void previousRelease();
    void updateCost_data();
    void updateCost();
    void sharedSentencesContinueLines_data();
    void sharedSentencesContinueLines();

private:
    // Every helper file is named relative to the temporary directory, so it lives and goes with
    // that directory.
    QString path(const QString &name) const { return dir.filePath(name); }
    // Declared here because it builds archives inside the member directory; see its definition for
    // how failures surface.
    QString sevenZip(const QString &archive, const QStringList &members, const QStringList &options = {});

    // Shared by every test of the run, so files one test writes stay for later ones; tests that
    // reuse a fixed name, such as the password file, remove it first.
    QTemporaryDir dir;
    // Filled once by initTestCase. Tests that build expected names go through it, while data rows
    // that spell names out literally must agree with its naming rules.
    ProductFiles kelvantir;
};

// A fixed "now" for the claims made here: 2025-12-14T08:13:20Z.
constexpr qint64 claimNow = 1765700000;
// Seconds in a day. Claim times and spans below are counted in it; for example claimNow + 2 * day
// is 1765700000 + 172800 = 1765872800.
constexpr qint64 day = 24 * 3600;

// Reports success only when the file opens for writing, which empties an existing file, and every
// byte goes out in one call; a short write counts as failure, so callers can wrap it in QVERIFY.
static bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs the archiver with its working directory set to the temporary directory, so members are
// stored under their relative names. "a" adds files and "-mx0" stores them uncompressed; the extra
// options pick the format, a password or non-solid mode. A failure is only logged, and the archive
// path is returned either way, so a broken archiver shows up as a refusal or a missing file in the
// row's own check.
QString PublishRulesTest::sevenZip(const QString &archive, const QStringList &members,
                                   const QStringList &options)
{
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(PUBLISH_TEST_ARCHIVER),
                  QStringList{QStringLiteral("a"), QStringLiteral("-mx0")} + options + QStringList{archive}
                      + members);
    // Waits up to a minute. On timeout or a nonzero exit the archiver's standard output is
    // printed, to help find out why the row's archive is wrong.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qWarning() << process.readAll();
    return path(archive);
}

void PublishRulesTest::initTestCase()
{
    // libsodium must be initialised before generateSecretKey and randombytes_buf are used by later
    // tests; a negative result means it could not start.
    QVERIFY(sodium_init() >= 0);
    QVERIFY(dir.isValid());
    // Product lookup is by exact spelling: the lower-case name below is expected to find nothing
    // and to return false.
    QVERIFY(productFilesFor(QStringLiteral("KELVANTIR"), &kelvantir));
    QCOMPARE(kelvantir.changelist, QStringLiteral("KELVANTIR_Changelist.txt"));
    // The installer name is the product name, "_Installer_Ver_", the version and ".exe"; the test
    // rows rely on this form when they spell names out.
    QCOMPARE(kelvantir.installerName(QStringLiteral("3.2.1")),
             QStringLiteral("KELVANTIR_Installer_Ver_3.2.1.exe"));
    ProductFiles none;
    QVERIFY(!productFilesFor(QStringLiteral("kelvantir"), &none));
}

void PublishRulesTest::releaseRefusal_data()
{
    QTest::addColumn<QByteArray>("changelist");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("signing");
    // Rows with no refusal also check the plan that releaseRefusal fills in.
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: published

    // The directory's changelist offers 3.1.0 on its first line, and most rows compare the
    // requested version with it.
    const QByteArray current("3.1.0 [before]\n- older notes\n");
    const QStringList published{QStringLiteral("KELVANTIR_Changelist.txt"),
                                QStringLiteral("KELVANTIR_Installer_Ver_3.1.0.exe"),
                                QStringLiteral("KELVANTIR_Installer_Ver_3.1.0.exe.minisig")};
    // clang-format off
    QTest::newRow("first release") << QByteArray() << QStringList() << "1.0" << true << "";
    QTest::newRow("greater, signed") << current << published << "3.2.1" << true << "";
    // 3.10.0 is accepted over 3.1.0 because version parts compare as numbers (10 > 1), whereas
    // text order would put "3.10.0" first.
    QTest::newRow("greater by number, not text") << current << published << "3.10.0" << true << "";
    QTest::newRow("lower, signed") << current << published << "3.0.9" << true << "not greater than the current 3.1.0";
    // Going back to a lower version is refused only when signing; the unsigned row accepts the
    // same 3.0.9.
    QTest::newRow("lower, unsigned") << current << published << "3.0.9" << false << "";
    // The version the changelist already offers is refused whether signing or not.
    QTest::newRow("same version") << current << published << "3.1.0" << false << "is already published";
    // This changelist already offers 3.2.1 while the 3.1.0 files are still served, so asking for
    // 3.1.0 hits names that exist; the refusal names the first one found, the installer or its
    // signature.
    const QByteArray newer("3.2.1 [after]\n3.1.0 [before]\n");
    QTest::newRow("an earlier entry's installer there") << newer << published << "3.1.0" << false << "already published: KELVANTIR_Installer_Ver_3.1.0.exe";
    const QStringList newerSignature{QStringLiteral("KELVANTIR_Installer_Ver_3.1.0.exe.minisig")};
    QTest::newRow("an earlier entry's signature there") << newer << newerSignature << "3.1.0" << false << "already published: KELVANTIR_Installer_Ver_3.1.0.exe.minisig";
    // What a release cut short left is cleared, not taken for a release.
    QTest::newRow("installer with no changelist entry") << QByteArray() << published << "3.1.0" << true << "";
    // A signature or block index of the requested version, with no installer, is not taken as a
    // published release, and the request for that version goes through.
    const QStringList straySignature{QStringLiteral("KELVANTIR_Installer_Ver_3.2.1.exe.minisig")};
    QTest::newRow("stray signature of the version") << current << straySignature << "3.2.1" << false << "";
    const QStringList strayBlockIndex{QStringLiteral("KELVANTIR_Installer_Ver_3.2.1.exe.blocks")};
    QTest::newRow("stray block index of the version") << current << strayBlockIndex << "3.2.1" << false << "";
    // A served name holding a line feed and HTML is refused for the whole directory, and the
    // refusal shows the control character as an escape instead of raw.
    QTest::newRow("a name with a line feed") << current << (published + QStringList{"x\n<a href=\"KELVANTIR_Changelist.txt\">"}) << "3.2.1" << true << "the directory holds \"x\\u000a<a href";
    // Versions containing path separators, percent signs or blanks are refused, since a version
    // becomes part of file names and links.
    QTest::newRow("path in the version") << current << published << "../3.2" << true << "refuses the version";
    QTest::newRow("slash") << current << published << "3/2" << true << "refuses the version";
    QTest::newRow("percent") << current << published << "3.2%2e1" << true << "refuses the version";
    QTest::newRow("blank") << current << published << "3.2 1" << true << "refuses the version";
    // A version must begin with a digit; the empty version is refused with the same words.
    QTest::newRow("letter first") << current << published << "v3.2.1" << true << "begin with a digit";
    // Brackets are refused in a version, with or without signing.
    QTest::newRow("bracket") << current << published << "3.2[1" << false << "the version 3.2[1";
    QTest::newRow("empty") << current << published << "" << false << "begin with a digit";
    // A changelist whose first line offers no version counts as having no current release, so any
    // version is accepted.
    QTest::newRow("current first line is no version") << QByteArray("notes\n") << QStringList() << "2.0" << true << "";
    // clang-format on
}

void PublishRulesTest::releaseRefusal()
{
    QFETCH(QByteArray, changelist);
    QFETCH(QStringList, files);
    QFETCH(QString, version);
    QFETCH(bool, signing);
    QFETCH(QString, refusal);

    ReleaseRequest request{kelvantir, version, QStringLiteral("notes"), signing};
    request.now = claimNow;
    DirectoryState state{files, changelist};
    ReleasePlan plan;
    // Called with global scope because the test slot has the same name and would otherwise hide
    // the free function.
    const QString reason = ::releaseRefusal(request, state, &plan);
    if (refusal.isEmpty()) {
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QCOMPARE(plan.installerName, kelvantir.installerName(version));
        // A signature file is planned exactly when the request signs.
        QCOMPARE(plan.signatureName.isEmpty(), !signing);
        // The written changelist's first line must offer the requested version.
        QCOMPARE(offeredVersion(plan.changelist), version);
        QVERIFY(plan.fileNamesAfter.contains(plan.installerName));
        QVERIFY(plan.fileNamesAfter.contains(kelvantir.blockIndexName(version)));
        QVERIFY(plan.fileNamesAfter.contains(kelvantir.changelist));
        // What a release cut short left leaves the page; only the new release's names come back.
        for (const QString &name : plan.leftoverFiles) {
            // A leftover whose name the new release writes itself, such as a stray signature of
            // the same version, may come back in fileNamesAfter because the release writes it
            // again.
            if (!kelvantir.releaseFileNames(version).contains(name))
                QVERIFY2(!plan.fileNamesAfter.contains(name), qPrintable(name));
        }
    } else {
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
    }
}

void PublishRulesTest::releaseWithoutKey_data()
{
    // True adds the changelist's signature file to the directory listing before planning.
    QTest::addColumn<bool>("signedBefore"); // the changelist's signature in the directory
    QTest::addColumn<bool>("signing");
    QTest::addColumn<bool>("stopSigning");
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: published
    QTest::addColumn<bool>("removed");    // the changelist's signature goes

    // clang-format off
    QTest::newRow("signed before, no key") << true << false << false << "pass --key to sign the release, or --unsigned to stop signing on purpose" << false;
    // Once the directory holds a changelist signature, a release without a key is refused unless
    // stopSigning is set; with it, the release goes through and plans to remove that signature.
    QTest::newRow("signed before, --unsigned") << true << false << true << "" << true;
    QTest::newRow("signed before, key") << true << true << false << "" << false;
    // A directory that was never signed needs neither a key nor --unsigned, and nothing is
    // removed.
    QTest::newRow("never signed, no key") << false << false << false << "" << false;
    QTest::newRow("never signed, --unsigned") << false << false << true << "" << false;
    // clang-format on
}

void PublishRulesTest::releaseWithoutKey()
{
    QFETCH(bool, signedBefore);
    QFETCH(bool, signing);
    QFETCH(bool, stopSigning);
    QFETCH(QString, refusal);
    QFETCH(bool, removed);

    ReleaseRequest request{kelvantir, QStringLiteral("3.2.1"), QStringLiteral("notes"), signing};
    request.now = claimNow;
    request.stopSigning = stopSigning;
    // The directory serves the changelist and the 3.1.0 installer; the request asks for 3.2.1.
    QStringList files{kelvantir.changelist, kelvantir.installerName(QStringLiteral("3.1.0"))};
    if (signedBefore)
        files << kelvantir.changelistSignature();
    const DirectoryState state{files, QByteArray("3.1.0 [before]\n")};
    ReleasePlan plan;
    const QString reason = ::releaseRefusal(request, state, &plan);
    if (!refusal.isEmpty()) {
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
        return;
    }
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    // staleSignatureName names the changelist signature only when signing stops on purpose, and is
    // empty otherwise.
    QCOMPARE(plan.staleSignatureName, removed ? kelvantir.changelistSignature() : QString());
    // The signature is still listed afterwards only when it existed and was not planned for
    // removal.
    QCOMPARE(plan.fileNamesAfter.contains(kelvantir.changelistSignature()), signedBefore && !removed);
}

void PublishRulesTest::newChangelist()
{
    // The earlier changelist uses CRLF line ends, to show it is kept byte for byte.
    const QByteArray earlier("3.1.0 [before]\r\n- kept as it was\r\n");
    // The new entry's first line is the version with the notes' first line in brackets. The notes'
    // CRLF becomes LF and trailing blank lines are dropped, and the earlier bytes follow
    // unchanged.
    const QByteArray written = changelistWithEntry(earlier, QStringLiteral("3.2.1"),
                                                   QStringLiteral("Fixes [and more]\r\n- one\n- two\n\n"));
    QCOMPARE(written, QByteArray("3.2.1 [Fixes [and more]]\n- one\n- two\n") + earlier);
    QCOMPARE(offeredVersion(written), QStringLiteral("3.2.1"));
    QCOMPARE(offeredVersion(earlier), QStringLiteral("3.1.0"));
    // An empty changelist offers no version, which gives an empty string.
    QCOMPARE(offeredVersion(QByteArray()), QString());
}

void PublishRulesTest::notesAsTheUpdaterShowsThem_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: published
    QTest::addColumn<QString>("shown");   // under the prompt's details, when published

    // Sixty lines is the limit; the shown text lacks only the final newline.
    const QString sixtyLines = QStringLiteral("line\n").repeated(60);
    // clang-format off
    QTest::newRow("one line") << "Faster start" << "" << "Faster start";
    QTest::newRow("lines, CRLF") << "Fixes\r\n- one\r\n- two\r\n\r\n" << "" << "Fixes\n- one\n- two";
    QTest::newRow("brackets that pair up") << "Fixes [and more]" << "" << "Fixes [and more]";
    // A line may begin with a digit as long as it does not read as a version, as "10% faster" and
    // "3:00 timeout" show.
    QTest::newRow("digit first, no version") << "Fixes\n10% faster\n3:00 timeout" << "" << "Fixes\n10% faster\n3:00 timeout";
    // An indented version-like token is accepted; only one at the start of a line is refused.
    QTest::newRow("indented version") << "Fixes\n  3.1.0 files read" << "" << "Fixes\n  3.1.0 files read";
    // A notes line that begins at the start of the line with a version-like token, even a bare
    // number, is refused.
    QTest::newRow("a line like a version") << "Fixes\n3.1.0 files read" << "begins like a version" << "";
    QTest::newRow("a bare number") << "Fixes\n2 crashes fixed" << "\"2 crashes fixed\" begins like a version" << "";
    // An extra closing bracket would end the bracketed part of the first line early, so the
    // refusal quotes what the first notes line would read as.
    QTest::newRow("a close too many") << "Fixes] and more" << "would read the first notes line as \"Fixes\"" << "";
    QTest::newRow("an open too many") << "Fixes [and more" << "its brackets must pair up" << "";
    QTest::newRow("60 lines") << sixtyLines << "" << sixtyLines.chopped(1);
    // One line over sixty, or 8193 bytes against the 8 KiB limit of 8192, is refused.
    QTest::newRow("61 lines") << sixtyLines + "line" << "at most 60 lines and 8 KiB" << "";
    QTest::newRow("over 8 KiB") << QString(8193, QLatin1Char('x')) << "at most 60 lines and 8 KiB" << "";
    // clang-format on
}

// What the vendor gives is what the user reads, or the release is refused.
void PublishRulesTest::notesAsTheUpdaterShowsThem()
{
    QFETCH(QString, notes);
    QFETCH(QString, refusal);
    QFETCH(QString, shown);

    const QString version = QStringLiteral("3.2.1");
    // Not signing, so only the notes rules apply, not the limits of a signed claim.
    ReleaseRequest request{kelvantir, version, notes, false};
    DirectoryState state{{}, QByteArray("3.1.0 [before]\n- older notes\n")};
    ReleasePlan plan;
    const QString reason = ::releaseRefusal(request, state, &plan);
    if (refusal.isEmpty()) {
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        // releaseNotes reads the notes back out of the written changelist; the result must equal
        // the row's shown text exactly.
        QCOMPARE(releaseNotes(plan.changelist), shown);
    } else {
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
    }
}

void PublishRulesTest::indexPageLinks()
{
    // A second product is needed to check that its changelist link is counted apart.
    ProductFiles brindle;
    QVERIFY(productFilesFor(QStringLiteral("BrindleQuarry"), &brindle));
    // The names include installers of 3.2.10 and 3.2.1, a name with a blank and an ampersand, and
    // the second product's changelist name behind a prefix.
    const QStringList names{kelvantir.changelist, kelvantir.installerName(QStringLiteral("3.2.10")),
                            kelvantir.installerName(QStringLiteral("3.2.1")),
                            QStringLiteral("notes & more.txt"), QStringLiteral("OLD_") + brindle.changelist};
    const QByteArray page = indexPage(names);

    int kelvantirLinks = 0;
    int brindleLinks = 0;
    int installerLines = 0;
    // Each line of the generated page is tested with the line matchers from listing_match.h, and
    // matches are counted per kind.
    for (const QByteArray &line : page.split('\n')) {
        const QString text = QString::fromUtf8(line);
        kelvantirLinks += isChangelistLine(text, kelvantir.changelist);
        brindleLinks += isChangelistLine(text, brindle.changelist);
        // The matcher takes the 3.2.1 installer's base name, which 3.2.10 also begins with; hence
        // the expected count of two.
        installerLines += isInstallerLine(text, kelvantir.installerBase(QStringLiteral("3.2.1")));
    }
    QCOMPARE(kelvantirLinks, 1);
    // The updater's substring search would take this one too; the page must not hide it.
    QCOMPARE(brindleLinks, 1);
    // A longer version with the same start also names 3.2.1 for the updater.
    QCOMPARE(installerLines, 2);
    // In the href the blank becomes %20 and the ampersand %26, while the link text escapes the
    // ampersand as &amp;.
    QVERIFY(page.contains("<a href=\"notes%20%26%20more.txt\">notes &amp; more.txt</a>"));
}

void PublishRulesTest::prunedFiles_data()
{
    // Releases as "V" (installer and signature), "V:exe" or "V:sig" (that file alone).
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("current"); // the changelist's first line offers it
    QTest::addColumn<int>("keep");
    QTest::addColumn<QStringList>("removed");

    const QStringList three{QStringLiteral("1.2"), QStringLiteral("1.9"), QStringLiteral("1.10")};
    // clang-format off
    QTest::newRow("newest by version, not by name") << three << "1.10" << 1 << QStringList{"1.2", "1.9"};
    QTest::newRow("keep two") << three << "1.10" << 2 << QStringList{"1.2"};
    QTest::newRow("keep more than there are") << three << "1.10" << 5 << QStringList();
    // The changelist's current 1.2 stays although two newer releases exist; 1.9, with one newer
    // release, goes.
    QTest::newRow("current older than the newest stays") << three << "1.2" << 1 << QStringList{"1.9"};
    // Without a changelist nothing is protected as current, so only the newest by version stays.
    QTest::newRow("no changelist") << three << "" << 1 << QStringList{"1.2", "1.9"};
    // A lone signature or a lone installer belongs to its release and is removed with it.
    QTest::newRow("a lone file goes with its release") << QStringList{"1.0:sig", "1.1:exe", "2.0"} << "2.0" << 1 << QStringList{"1.0:sig", "1.1:exe"};
    // A signature with no installer does not count as a newer release, and it is not removed
    // either: keeping two of 1.0 and 2.0 removes nothing.
    QTest::newRow("a planted signature of a higher version counts for nothing") << QStringList{"99:sig", "1.0", "2.0"} << "2.0" << 2 << QStringList();
    QTest::newRow("a lone installer is a release") << QStringList{"1.0", "1.5:exe", "2.0"} << "2.0" << 2 << QStringList{"1.0"};
    // A version that cannot be ordered, such as "nightly", is never removed.
    QTest::newRow("an unordered version stays") << QStringList{"nightly", "1.0", "2.0"} << "2.0" << 1 << QStringList{"1.0"};
    // 1.0 and 1.00 compare equal, so neither is newer than the other; each has only 2.0 above it,
    // and keeping two removes nothing, while keeping one removes both.
    QTest::newRow("equal versions are not newer") << QStringList{"1.0", "1.00", "2.0"} << "2.0" << 2 << QStringList();
    QTest::newRow("both under an equal pair") << QStringList{"1.0", "1.00", "2.0"} << "2.0" << 1 << QStringList{"1.0", "1.00"};
    // clang-format on
}

// Which files go: those of releases that at least N others are newer than,
// and nothing that is not a release file of the product.
void PublishRulesTest::prunedFiles()
{
    QFETCH(QStringList, present);
    QFETCH(QString, current);
    QFETCH(int, keep);
    QFETCH(QStringList, removed);

    // Expands a release spec: "1.0:sig" gives only the signature name, "1.1:exe" only the
    // installer name, and a bare "1.0" both.
    auto names = [this](const QStringList &releases) {
        QStringList expanded;
        for (const QString &release : releases) {
            const QString version = release.section(QLatin1Char(':'), 0, 0);
            const QString only = release.section(QLatin1Char(':'), 1);
            if (only != QLatin1String("sig"))
                expanded << kelvantir.installerName(version);
            if (only != QLatin1String("exe"))
                expanded << kelvantir.signatureName(version);
        }
        // Sorted so the comparison does not depend on the order prunedFileNames returns names in.
        expanded.sort();
        return expanded;
    };
    ProductFiles brindle;
    QVERIFY(productFilesFor(QStringLiteral("BrindleQuarry"), &brindle));
    // Never removed: the changelist, another product's old release, other
    // files, a name no safe version makes.
    QStringList served = names(present)
        + QStringList{kelvantir.changelist,
                      brindle.installerName(QStringLiteral("0.1")),
                      brindle.signatureName(QStringLiteral("0.1")),
                      QStringLiteral("read me.txt"),
                      QStringLiteral("KELVANTIR_Installer_Ver_0..1.exe"),
                      QStringLiteral("KELVANTIR.exe")};
    served.sort();

    // The current version and the number of releases to keep come from the row; the list is sorted
    // afterwards for the same reason as the expected one.
    QStringList pruned = prunedFileNames(kelvantir, served, current, keep);
    pruned.sort();
    QCOMPARE(pruned, names(removed));
}

void PublishRulesTest::cutReleaseLeftovers_data()
{
    QTest::addColumn<QByteArray>("changelist");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QByteArray>("page"); // the index page as it is
    QTest::addColumn<QStringList>("leftovers");

    // The changelist offers 2.0 and lists 1.0 below it; files of both are served.
    const QByteArray two("2.0 [second]\n- a note\n1.0 [first]\n");
    const QStringList published{"KELVANTIR_Changelist.txt", "KELVANTIR_Installer_Ver_1.0.exe",
                                "KELVANTIR_Installer_Ver_1.0.exe.minisig", "KELVANTIR_Installer_Ver_2.0.exe",
                                "KELVANTIR_Installer_Ver_2.0.exe.blocks"};
    // Names outside the tested product's release files: another product's installer, an unrelated
    // file, the bare product executable and a name with an empty version part.
    const QStringList others{"BrindleQuarry_Installer_Ver_9.0.exe", "read me.txt", "KELVANTIR.exe",
                             "KELVANTIR_Installer_Ver_0..1.exe"};
    // clang-format off
    QTest::newRow("every release listed") << two << published << QStringList() << QByteArray() << QStringList();
    // A release stopped after its installer was renamed into place leaves that installer, which no
    // changelist entry names, and hidden staged files named as a dot, the target and a random
    // suffix; all of them are leftovers.
    QTest::newRow("killed at its first rename") << two << (published + QStringList{"KELVANTIR_Installer_Ver_3.0.exe"}) << QStringList{".KELVANTIR_Installer_Ver_3.0.exe.minisig.aB3dE9", ".index.html.Zz09aQ", ".KELVANTIR_Changelist.txt.kLm4N2"} << QByteArray() << QStringList{"KELVANTIR_Installer_Ver_3.0.exe", ".KELVANTIR_Installer_Ver_3.0.exe.minisig.aB3dE9", ".index.html.Zz09aQ", ".KELVANTIR_Changelist.txt.kLm4N2"};
    // A signature of a version the changelist does not list is a leftover.
    QTest::newRow("a planted signature") << two << (published + QStringList{"KELVANTIR_Installer_Ver_99.exe.minisig"}) << QStringList() << QByteArray() << QStringList{"KELVANTIR_Installer_Ver_99.exe.minisig"};
    // Without a changelist every release file is a leftover; mid(1) keeps all names but the
    // changelist, which stays.
    QTest::newRow("no changelist: every release file") << QByteArray() << published << QStringList() << QByteArray() << QStringList(published.mid(1));
    QTest::newRow("other products' and other files stay") << QByteArray() << others << QStringList() << QByteArray() << QStringList();
    // A hidden file moved aside for removal is also a leftover.
    QTest::newRow("moved aside to be removed") << two << published << QStringList{".KELVANTIR_Installer_Ver_0.9.exe.0a1b2c3d"} << QByteArray() << QStringList{".KELVANTIR_Installer_Ver_0.9.exe.0a1b2c3d"};
    QTest::newRow("a staged changelist signature") << two << published << QStringList{".KELVANTIR_Changelist.txt.minisig.Q1w2E3"} << QByteArray() << QStringList{".KELVANTIR_Changelist.txt.minisig.Q1w2E3"};
    // Staged names of the other product's changelist are cleared too.
    QTest::newRow("the other product's staged changelist") << two << published << QStringList{".BrindleQuarry_Changelist.txt.QwErTy"} << QByteArray() << QStringList{".BrindleQuarry_Changelist.txt.QwErTy"};
    // Hidden files whose middle part is not a file the tool writes, or whose suffix is like "bak"
    // or the five-character "aB3dE", stay.
    QTest::newRow("hidden files of no release stay") << two << published << QStringList{".htaccess", ".index.html.bak", ".notes.txt.aB3dE9", ".updater-publish.lock", ".index.html.aB3dE", ".KELVANTIR.exe.aB3dE9"} << QByteArray() << QStringList();
    const QString older = QStringLiteral("KELVANTIR_Installer_Ver_0.9.exe");
    // An older installer missing from the changelist is not a leftover when the index page names
    // it, whether the page was generated or written by hand.
    QTest::newRow("older, linked from the page, not in the changelist") << two << (published + QStringList{older}) << QStringList() << indexPage(published + QStringList{older}) << QStringList();
    QTest::newRow("older, named on a page of another hand") << two << (published + QStringList{older}) << QStringList() << QByteArray("<li>KELVANTIR_Installer_Ver_0.9.exe</li>") << QStringList();
    // An installer newer than the changelist's current entry is a leftover even when the page
    // already links it, or when the old page is still there.
    QTest::newRow("killed after its page was in place") << two << (published + QStringList{"KELVANTIR_Installer_Ver_3.0.exe"}) << QStringList() << indexPage(published + QStringList{"KELVANTIR_Installer_Ver_3.0.exe"}) << QStringList{"KELVANTIR_Installer_Ver_3.0.exe"};
    QTest::newRow("killed at its first rename, the old page there") << two << (published + QStringList{"KELVANTIR_Installer_Ver_3.0.exe"}) << QStringList() << indexPage(published) << QStringList{"KELVANTIR_Installer_Ver_3.0.exe"};
    // clang-format on
}

void PublishRulesTest::cutReleaseLeftovers()
{
    QFETCH(QByteArray, changelist);
    QFETCH(QStringList, files);
    QFETCH(QStringList, hidden);
    QFETCH(QByteArray, page);
    QFETCH(QStringList, leftovers);
    // DirectoryState takes the served names, the changelist, the hidden names and the current
    // index page, in that order.
    QCOMPARE(::cutReleaseLeftovers(kelvantir, DirectoryState{files, changelist, hidden, page}), leftovers);
}

void PublishRulesTest::fileNameRefusal_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // empty: linked

    // clang-format off
    QTest::newRow("blanks and punctuation") << "notes & more (v2).txt" << "";
    // Letters beyond ASCII are accepted; only control and line-separating characters are refused.
    QTest::newRow("letters beyond ASCII") << QString::fromUtf8("Änderungen – naïve.txt") << "";
    QTest::newRow("line feed") << "a\nb" << "a\\u000ab";
    QTest::newRow("carriage return") << "a\rb" << "a\\u000db";
    QTest::newRow("tab") << "a\tb" << "a\\u0009b";
    QTest::newRow("delete") << "a\x7f" << "a\\u007f";
    QTest::newRow("next line (C1)") << QString::fromUtf8("a\u0085b") << "a\\u0085b";
    QTest::newRow("line separator") << QString::fromUtf8("a\u2028b") << "a\\u2028b";
    // clang-format on
}

void PublishRulesTest::fileNameRefusal()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    const QString refusal = ::fileNameRefusal(name);
    if (shown.isEmpty())
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    else
        QVERIFY2(refusal.contains(QLatin1Char('"') + shown + QLatin1Char('"')), qPrintable(refusal));
}

void PublishRulesTest::archives_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("refusal");

    // The product's executable is a tiny script; only its name and place in the archive matter.
    QVERIFY(writeBytes(path(QStringLiteral("KELVANTIR.exe")), "#!/bin/sh\n"));
    // A lower-case copy, for the row that checks the name's case.
    QVERIFY(writeBytes(path(QStringLiteral("kelvantir.exe")), "#!/bin/sh\n"));
    // 256 KiB of random bytes, so a 64-byte slice of it is found once in a stored archive and can
    // be corrupted below.
    QByteArray payload(256 * 1024, '\0');
    randombytes_buf(payload.data(), size_t(payload.size()));
    QVERIFY(writeBytes(path(QStringLiteral("payload.bin")), payload));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QFile::copy(path(QStringLiteral("KELVANTIR.exe")), path(QStringLiteral("bin/KELVANTIR.exe"))));
    // Begins like an executable but is no archive, so format detection has to refuse it.
    QVERIFY(writeBytes(path(QStringLiteral("not-an-archive.exe")), "MZ but nothing more"));

    const QStringList both{QStringLiteral("KELVANTIR.exe"), QStringLiteral("payload.bin")};
    // clang-format off
    QTest::newRow("7z") << sevenZip(QStringLiteral("good.7z"), both, {QStringLiteral("-t7z")}) << "";
    QTest::newRow("zip") << sevenZip(QStringLiteral("good.zip"), both, {QStringLiteral("-tzip")}) << "";
    // The product only under bin/ does not satisfy the top-level rule.
    QTest::newRow("product only in a folder")
        << sevenZip(QStringLiteral("nested.7z"), {QStringLiteral("bin"), QStringLiteral("payload.bin")})
        << "does not hold KELVANTIR.exe at its top level";
    QTest::newRow("product in other case")
        << sevenZip(QStringLiteral("lower.7z"), {QStringLiteral("kelvantir.exe")})
        << "does not hold KELVANTIR.exe at its top level";
    // A password-protected archive is refused because it cannot be unpacked.
    QTest::newRow("encrypted") << sevenZip(QStringLiteral("encrypted.7z"), both, {QStringLiteral("-psecret")})
                               << "cannot unpack";
    // The updater refuses these before its archiver sees them; so does the tool.
    QTest::newRow("not an archive") << path(QStringLiteral("not-an-archive.exe"))
                                    << "is neither a zip nor a 7z archive (its first bytes: 4d 5a 20 62 75 74)";
    QTest::newRow("gzip") << sevenZip(QStringLiteral("payload.gz"), {QStringLiteral("payload.bin")}, {QStringLiteral("-tgzip")})
                          << "is neither a zip nor a 7z archive (its first bytes: 1f 8b 08";
    // A tar holding the product is still refused: only zip and 7z are taken.
    QTest::newRow("tar holding the product") << sevenZip(QStringLiteral("both.tar"), both, {QStringLiteral("-ttar")})
                                             << "is neither a zip nor a 7z archive";
    QTest::newRow("missing") << path(QStringLiteral("missing.7z")) << "is not a file";

    // The product unpacks, the payload fails its checksum.
    const QString corrupt = sevenZip(QStringLiteral("corrupt.7z"), both, {QStringLiteral("-ms=off")});
    QFile file(corrupt);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Looks for 64 payload bytes from offset 4096; they must lie after the archive's start.
    const int at = bytes.indexOf(payload.mid(4096, 64));
    QVERIFY(at > 0);
    // Flipping every bit of one stored byte leaves the archive readable but fails the payload's
    // checksum on unpacking.
    bytes[at] = char(bytes.at(at) ^ 0xff);
    QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    file.close();
    QTest::newRow("corrupt") << corrupt << "cannot unpack";
    // clang-format on
}

void PublishRulesTest::archives()
{
    QFETCH(QString, archive);
    QFETCH(QString, refusal);
    // The archiver, the archive and the executable name that must sit at the top level.
    const QString reason = archiveRefusal(QStringLiteral(PUBLISH_TEST_ARCHIVER), archive, kelvantir.exe);
    if (refusal.isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
}

void PublishRulesTest::secretKeyFiles()
{
    SecretKey key;
    generateSecretKey(&key);
    // Fast limits here; the format is the same with minisign's own.
    const KdfLimits fast{crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_INTERACTIVE,
                         crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_INTERACTIVE};
    // Encrypted with a password; the empty password below gives an unencrypted file.
    const QByteArray encrypted = secretKeyFile(key, "right", fast);
    const QByteArray plain = secretKeyFile(key, QByteArray(), fast);
    // The first 20 base64 characters of the secret key must not appear in the encrypted file.
    QVERIFY(!encrypted.contains(key.secretKey.toBase64().left(20)));

    int asked = 0;
    // Returns a password callback that counts its calls and hands out a fixed password; an empty
    // QString means the callback succeeded.
    auto answer = [&asked](const QByteArray &password) {
        return [&asked, password](QByteArray *out) {
            ++asked;
            *out = password;
            return QString();
        };
    };
    {
        SecretKey read;
        QCOMPARE(readSecretKeyFile(encrypted, answer("right"), &read), QString());
        QCOMPARE(read.keyId, key.keyId);
        QCOMPARE(read.secretKey, key.secretKey);
        QCOMPARE(publicKeyLine(read), publicKeyLine(key));
    }
    {
        SecretKey read;
        // A wrong password is reported in these words, and the key must not be left holding
        // readable bytes: empty or 64 zero bytes.
        QCOMPARE(readSecretKeyFile(encrypted, answer("wrong"), &read),
                 QStringLiteral("wrong password for this secret key"));
        QVERIFY(read.secretKey.isEmpty() || read.secretKey == QByteArray(64, '\0'));
    }
    {
        SecretKey read;
        auto noTerminal = [](QByteArray *) { return QStringLiteral("no terminal"); };
        // A callback that fails has its error returned unchanged.
        QCOMPARE(readSecretKeyFile(encrypted, noTerminal, &read), QStringLiteral("no terminal"));
    }
    asked = 0;
    {
        SecretKey read;
        QCOMPARE(readSecretKeyFile(plain, answer("unused"), &read), QString());
        QCOMPARE(read.secretKey, key.secretKey);
        // An unencrypted file is read without asking for a password at all.
        QCOMPARE(asked, 0);
    }
    // One bit of the key data changed, the file cut short, a public key file.
    QByteArray binary = QByteArray::fromBase64(plain.split('\n').value(1));
    binary[100] = char(binary.at(100) ^ 1);
    const QByteArray damaged = "untrusted comment: x\n" + binary.toBase64() + "\n";
    // A damaged file, one cut in half and a public key file are each refused.
    for (const QByteArray &bad : {damaged, plain.left(plain.size() / 2), publicKeyFile(key)}) {
        SecretKey read;
        QVERIFY(!readSecretKeyFile(bad, answer("unused"), &read).isEmpty());
    }
    QVERIFY(publicKeyFile(key).startsWith("untrusted comment: minisign public key "));
}

void PublishRulesTest::passwordFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: read

    // 1024 bytes is the longest password a file may hold.
    const QByteArray longest(1024, 'p');
    // clang-format off
    QTest::newRow("first line") << QByteArray("secret\nsecond line\n") << 0600 << QByteArray("secret") << "";
    QTest::newRow("CR LF") << QByteArray("secret\r\n") << 0400 << QByteArray("secret") << "";
    QTest::newRow("no line end") << QByteArray("secret") << 0600 << QByteArray("secret") << "";
    QTest::newRow("longest") << longest + "\n" << 0600 << longest << "";
    QTest::newRow("longest, CR LF") << longest + "\r\n" << 0600 << longest << "";
    // 1025 bytes is refused, with or without a line end.
    QTest::newRow("one byte too long") << longest + "q\n" << 0600 << QByteArray() << "longer than 1024 bytes";
    QTest::newRow("one byte too long, no line end") << longest + "q" << 0600 << QByteArray() << "longer than 1024 bytes";
    QTest::newRow("far too long") << QByteArray(5000, 'p') + "\n" << 0600 << QByteArray() << "longer than 1024 bytes";
    // An empty first line is refused even when a later line holds text.
    QTest::newRow("empty first line") << QByteArray("\nsecret\n") << 0600 << QByteArray() << "holds no password";
    // Any group or other permission bit is refused; owner-only modes 0600 and 0400 are read.
    QTest::newRow("group reads") << QByteArray("secret\n") << 0640 << QByteArray() << "open to other users";
    QTest::newRow("others read") << QByteArray("secret\n") << 0604 << QByteArray() << "open to other users";
    QTest::newRow("group writes") << QByteArray("secret\n") << 0620 << QByteArray() << "open to other users";
    // clang-format on
}

void PublishRulesTest::passwordFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(QByteArray, password);
    QFETCH(QString, refusal);

    const QString file = path(QStringLiteral("password.txt"));
    // Removed first, because a row before may have left the file at 0400, where writing it again
    // would fail.
    QFile::remove(file);
    QVERIFY(writeBytes(file, content));
    // Maps octal mode bits onto Qt permissions; 0640, for example, gives ReadOwner, WriteOwner and
    // ReadGroup.
    const std::pair<int, QFileDevice::Permission> bits[] = {
        {0400, QFileDevice::ReadOwner}, {0200, QFileDevice::WriteOwner}, {040, QFileDevice::ReadGroup},
        {020, QFileDevice::WriteGroup}, {04, QFileDevice::ReadOther},    {02, QFileDevice::WriteOther}};
    QFileDevice::Permissions permissions;
    for (const auto &[bit, permission] : bits) {
        if (mode & bit)
            permissions |= permission;
    }
    QVERIFY(QFile::setPermissions(file, permissions));
    QByteArray read;
    const QString reason = passwordFromFile(file, &read);
    if (refusal.isEmpty()) {
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QCOMPARE(read, password);
    } else {
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
    }
}

void PublishRulesTest::passwordDescriptors()
{
    int ends[2];
    QVERIFY(::pipe(ends) == 0);
    const QByteArray written("from a pipe\nnot this\n");
    // The write end is filled and then closed, so reading sees the end of the data.
    QCOMPARE(::write(ends[1], written.constData(), size_t(written.size())), ssize_t(written.size()));
    ::close(ends[1]);
    QByteArray read;
    QCOMPARE(passwordFromDescriptor(ends[0], &read), QString());
    // Only the first line comes back.
    QCOMPARE(read, QByteArray("from a pipe"));
    ::close(ends[0]);

    // A pipe closed with nothing written gives an empty read, which is refused as holding no
    // password.
    QVERIFY(::pipe(ends) == 0);
    ::close(ends[1]);
    QVERIFY(passwordFromDescriptor(ends[0], &read).contains(QStringLiteral("holds no password")));
    ::close(ends[0]);
    // Closed now: a descriptor number nothing is open at.
    QVERIFY(passwordFromDescriptor(ends[0], &read).contains(QStringLiteral("is not open")));
}

void PublishRulesTest::passwordSources_data()
{
    using Kind = PasswordSource::Kind;
    // An invalid QVariant means the option was not given, which the test tells apart from an empty
    // value.
    QTest::addColumn<QVariant>("file");       // --password-file; invalid: not given
    QTest::addColumn<QVariant>("descriptor"); // --password-fd; invalid: not given
    QTest::addColumn<QString>("environment");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("taken"); // the file or descriptor number taken
    QTest::addColumn<QString>("refusal");

    const QVariant none;
    const QVariant opt("opt.txt");
    // clang-format off
    QTest::newRow("nothing: the terminal") << none << none << "" << int(Kind::Terminal) << "" << "";
    QTest::newRow("option file") << opt << none << "" << int(Kind::File) << "opt.txt" << "";
    QTest::newRow("descriptor") << none << QVariant("3") << "" << int(Kind::Descriptor) << "3" << "";
    // Descriptor 0 is a valid choice.
    QTest::newRow("descriptor 0") << none << QVariant("0") << "" << int(Kind::Descriptor) << "0" << "";
    QTest::newRow("environment file") << none << none << "env.txt" << int(Kind::File) << "env.txt" << "";
    // An option, file or descriptor, wins over the environment's file.
    QTest::newRow("option file wins over environment") << opt << none << "env.txt" << int(Kind::File) << "opt.txt" << "";
    QTest::newRow("descriptor wins over environment") << none << QVariant("4") << "env.txt" << int(Kind::Descriptor) << "4" << "";
    // Giving both a file and a descriptor is refused.
    QTest::newRow("file and descriptor") << opt << QVariant("3") << "" << 0 << "" << "exclude each other";
    // An empty file option is refused, not replaced by the environment's file.
    QTest::newRow("empty option file") << QVariant("") << none << "env.txt" << 0 << "" << "names no file";
    // A descriptor must be plain decimal digits; a sign, other characters or an empty value is
    // refused with the value quoted.
    QTest::newRow("negative descriptor") << none << QVariant("-1") << "" << 0 << "" << "not \"-1\"";
    QTest::newRow("descriptor with a sign") << none << QVariant("+3") << "" << 0 << "" << "not \"+3\"";
    QTest::newRow("descriptor not a number") << none << QVariant("3<x") << "" << 0 << "" << "not \"3<x\"";
    QTest::newRow("empty descriptor") << none << QVariant("") << "" << 0 << "" << "not \"\"";
    // clang-format on
}

void PublishRulesTest::passwordSources()
{
    QFETCH(QVariant, file);
    QFETCH(QVariant, descriptor);
    QFETCH(QString, environment);
    QFETCH(int, kind);
    QFETCH(QString, taken);
    QFETCH(QString, refusal);

    PasswordRequest request;
    // Fields are set only for options given, to match the absent case.
    if (file.isValid())
        request.file = file.toString();
    if (descriptor.isValid())
        request.descriptor = descriptor.toString();
    request.environmentFile = environment;
    PasswordSource source;
    const QString reason = passwordSourceRefusal(request, &source);
    if (!refusal.isEmpty()) {
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
        return;
    }
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    QCOMPARE(int(source.kind), kind);
    // A descriptor source is checked by its number, the others by the file path.
    if (source.kind == PasswordSource::Kind::Descriptor)
        QCOMPARE(QString::number(source.descriptor), taken);
    else
        QCOMPARE(source.file, taken);
}

void PublishRulesTest::newPasswords_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QVariant>("confirmation"); // invalid: not asked (a file, a descriptor)
    QTest::addColumn<QString>("refusal");       // part of the reason; empty: taken

    // Twelve bytes, twelve characters: the shortest accepted.
    const QByteArray twelve("correct hors");
    const QVariant none;
    // clang-format off
    QTest::newRow("empty") << QByteArray() << none << "at least 12 characters, not 0";
    QTest::newRow("11 characters") << QByteArray("correct hor") << none << "at least 12 characters, not 11";
    QTest::newRow("12 characters") << twelve << none << "";
    // Length counts characters, not bytes: "ä" takes two bytes in UTF-8, so 11 of them make 22
    // bytes and are still refused.
    QTest::newRow("11 characters in 22 bytes") << QString(11, QChar(0xe4)).toUtf8() << none << "not 11";
    QTest::newRow("12 characters in 24 bytes") << QString(12, QChar(0xe4)).toUtf8() << none << "";
    QTest::newRow("confirmed") << twelve << QVariant(twelve) << "";
    QTest::newRow("confirmation differs") << twelve << QVariant(QByteArray("correct horz")) << "the two passwords differ";
    // The confirmation is compared exactly, with no trimming.
    QTest::newRow("confirmation with a trailing space") << twelve << QVariant(twelve + " ") << "differ";
    // Length is checked before the confirmation.
    QTest::newRow("too short, whatever the confirmation") << QByteArray("short") << QVariant(QByteArray("short")) << "not 5";
    // clang-format on
}

void PublishRulesTest::newPasswords()
{
    QFETCH(QByteArray, password);
    QFETCH(QVariant, confirmation);
    QFETCH(QString, refusal);

    const QByteArray confirmed = confirmation.toByteArray();
    // A null confirmation means none was asked for, as with a password from a file or a
    // descriptor.
    const QString reason = newPasswordRefusal(password, confirmation.isValid() ? &confirmed : nullptr);
    if (refusal.isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
}

void PublishRulesTest::signaturesPassTheUpdatersCheck()
{
    SecretKey key;
    generateSecretKey(&key);
    SecretKey other;
    generateSecretKey(&other);
    const QString served = kelvantir.installerName(QStringLiteral("3.2.1"));
    // A random installer of 200 KiB plus three bytes.
    QByteArray installer(200 * 1024 + 3, '\0');
    randombytes_buf(installer.data(), size_t(installer.size()));
    const QString archive = path(QStringLiteral("saved.zip"));
    QVERIFY(writeBytes(archive, installer));

    QByteArray signature;
    // The archive is signed under its served name, not its name on disk, with the timestamp
    // 1700000000.
    QCOMPARE(signFile(archive, served, key, 1700000000, &signature), QString());
    const QString signaturePath = path(QStringLiteral("saved.zip.minisig"));
    QVERIFY(writeBytes(signaturePath, signature));
    QCOMPARE(verifyFileSignature(archive, signaturePath, publicKeyLine(key), served), QString());
    QVERIFY(
        signature.contains("trusted comment: timestamp:1700000000\tfile:" + served.toUtf8() + "\thashed\n"));

    QVERIFY(!verifyFileSignature(archive, signaturePath, publicKeyLine(other), served).isEmpty());
    // The signed name is bound: checking against another version's installer name fails.
    QVERIFY(!verifyFileSignature(archive, signaturePath, publicKeyLine(key),
                                 kelvantir.installerName(QStringLiteral("3.2.2")))
                 .isEmpty());
    // One flipped bit in the installer makes the same signature fail.
    installer[5000] = char(installer.at(5000) ^ 1);
    QVERIFY(writeBytes(archive, installer));
    QVERIFY(!verifyFileSignature(archive, signaturePath, publicKeyLine(key), served).isEmpty());
}

void PublishRulesTest::releaseSignsTheChangelist_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<bool>("signing");
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: published

    // clang-format off
    QTest::newRow("signed") << "Faster start\r\n- one\n" << true << "";
    QTest::newRow("brackets in the notes") << "Fixes [and more]" << true << "";
    // The first line is "3.2.1 [", the notes and "]", 8 bytes plus the notes; 2040 characters make
    // exactly 2048 bytes and pass, 2041 make 2049 and are refused.
    QTest::newRow("longest first line the claim holds") << QString(2048 - 8, QLatin1Char('n')) << true << "";
    QTest::newRow("one byte more") << QString(2048 - 7, QLatin1Char('n')) << true << "more than 2048 bytes";
    // A tab or an escape character in the first line cannot be stated in the claim, so signing
    // refuses it.
    QTest::newRow("tab in the first line") << "Faster\tstart" << true << "cannot state its first line \"3.2.1 [Faster\tstart]\"";
    QTest::newRow("escape in the first line") << "Faster \x1bstart" << true << "cannot state its first line";
    // Without a key nothing is claimed, so nothing limits the line.
    QTest::newRow("tab, not signed") << "Faster\tstart" << false << "";
    // clang-format on
}

void PublishRulesTest::releaseSignsTheChangelist()
{
    QFETCH(QString, notes);
    QFETCH(bool, signing);
    QFETCH(QString, refusal);

    ReleaseRequest request{kelvantir, QStringLiteral("3.2.1"), notes, signing};
    request.now = claimNow;
    // The claim is valid for two days.
    request.validityDays = 2;
    // The changelist before uses CRLF; the claim's first line must not carry a CR.
    const DirectoryState state{{}, QByteArray("3.1.0 [before]\r\n"), {}, {}};
    ReleasePlan plan;
    const QString reason = ::releaseRefusal(request, state, &plan);
    if (!refusal.isEmpty()) {
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
        return;
    }
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    if (!signing) {
        QCOMPARE(plan.changelistSignatureName, QString());
        QVERIFY(!plan.fileNamesAfter.contains(kelvantir.changelistSignature()));
        return;
    }
    QCOMPARE(plan.changelistSignatureName, QStringLiteral("KELVANTIR_Changelist.txt.minisig"));
    QVERIFY(plan.fileNamesAfter.contains(plan.changelistSignatureName));

    // What the release writes is what a signed updater takes, and only until it expires.
    SecretKey key;
    generateSecretKey(&key);
    // Signs the planned changelist with the planned claim using a fresh key.
    const QByteArray signatureText = changelistSignatureFile(plan.changelist, plan.changelistClaim, key);
    QList<MinisignPublicKey> keys;
    QCOMPARE(parsePublicKeys(publicKeyLine(key), &keys), QString());
    MinisignSignature signature;
    // Verification goes through the public key line, parsed as a list of keys, and binds the
    // signature to the changelist's file name.
    QCOMPARE(verifyDataSignature(plan.changelist, signatureText, keys, kelvantir.changelist, &signature),
             QString());
    ChangelistClaim claim;
    QCOMPARE(parseChangelistClaim(signature.trustedComment, &claim), QString());
    QCOMPARE(claim.signedAt, claimNow);
    // Expiry is now plus two days: 1765700000 + 172800 = 1765872800.
    QCOMPARE(claim.expiresAt, claimNow + 2 * day);
    QCOMPARE(claim.firstLine,
             QStringLiteral("3.2.1 [") + notes.section(QLatin1Char('\r'), 0, 0) + QLatin1Char(']'));
    // Expected file, product and written first line, checked one second before expiry, which is
    // still accepted.
    ClaimExpectation expected{kelvantir.changelist, kelvantir.product,
                              QString::fromUtf8(plan.changelist.left(plan.changelist.indexOf('\n'))),
                              claimNow + 2 * day - 1};
    QVERIFY2(checkChangelistClaim(claim, expected).accepted(),
             qPrintable(checkChangelistClaim(claim, expected).reason));
    expected.now = claimNow + 2 * day;
    // At the expiry second itself the claim counts as expired.
    QCOMPARE(checkChangelistClaim(claim, expected).kind, ClaimCheck::Kind::Expired);
}

void PublishRulesTest::refresh_data()
{
    QTest::addColumn<QByteArray>("changelist"); // null: none in the directory
    QTest::addColumn<QString>("signer");        // the current signature's: own, other, garbage; empty: none
    QTest::addColumn<qint64>("signedAt");       // relative to now
    QTest::addColumn<QString>("claimedProduct");
    QTest::addColumn<QByteArray>("signedBytes"); // what the signature covers; null: the changelist
    QTest::addColumn<QString>("refusal");        // part of the reason; empty: signed again
    QTest::addColumn<bool>("kept");              // the current claim's further fields kept

    const QByteArray current("3.2.1 [Faster start]\n- one\n3.1.0 [before]\n");
    const QString k = QStringLiteral("KELVANTIR");
    const QString b = QStringLiteral("BrindleQuarry");
    // By default the current signature was made 20 days before now.
    const qint64 ago = -20 * day;
    // clang-format off
    QTest::newRow("no changelist") << QByteArray() << "" << ago << k << QByteArray() << "there is no KELVANTIR_Changelist.txt to sign" << false;
    QTest::newRow("first line without a version") << QByteArray("Faster start\n") << "" << ago << k << QByteArray() << "offers no version" << false;
    QTest::newRow("first line with an unsafe version") << QByteArray("3.2/1 [x]\n") << "" << ago << k << QByteArray() << "offers no version" << false;
    QTest::newRow("tab in the first line") << QByteArray("3.2.1 [a\tb]\n") << "" << ago << k << QByteArray() << "cannot state its first line" << false;
    // A changelist never signed is signed afresh, and no rollout is carried.
    QTest::newRow("never signed") << current << "" << ago << k << QByteArray() << "" << false;
    // The own key's signature carries its rollout, even when expired long ago or made this second.
    QTest::newRow("own signature") << current << "own" << ago << k << QByteArray() << "" << true;
    QTest::newRow("own, expired long ago") << current << "own" << -400 * day << k << QByteArray() << "" << true;
    QTest::newRow("own, made this second") << current << "own" << qint64(0) << k << QByteArray() << "" << true;
    // The rollout another product's claim or the release before stated is not this release's.
    QTest::newRow("own, claimed for the other product") << current << "own" << ago << b << QByteArray() << "" << false;
    QTest::newRow("own, of the changelist before") << current << "own" << ago << k << QByteArray("3.1.0 [before]\n") << "" << false;
    // Another key's signature with a rollout is refused, since refreshing would drop the stated
    // rollout.
    QTest::newRow("another key's, with a rollout") << current << "other" << ago << k << QByteArray() << "so the release's rollout (25 %, as the served signature states it) would be dropped" << false;
    // Text that is no signature is treated like no signature.
    QTest::newRow("not a signature") << current << "garbage" << ago << k << QByteArray() << "" << false;
    // The own signature 60 seconds after now is refused, and the message states when that
    // signature was made.
    QTest::newRow("own, made after now") << current << "own" << qint64(60) << k << QByteArray() << "before the current KELVANTIR_Changelist.txt.minisig was signed (2025-12-14T08:14:20Z)" << false;
    QTest::newRow("another key's, made after now") << current << "other" << qint64(3600) << k << QByteArray() << "set the clock right" << false;
    // clang-format on
}

void PublishRulesTest::refresh()
{
    QFETCH(QByteArray, changelist);
    QFETCH(QString, signer);
    QFETCH(qint64, signedAt);
    QFETCH(QString, claimedProduct);
    QFETCH(QByteArray, signedBytes);
    QFETCH(QString, refusal);
    QFETCH(bool, kept);

    SecretKey own;
    generateSecretKey(&own);
    SecretKey other;
    generateSecretKey(&other);
    RefreshState state;
    // A null row changelist means there is no changelist file.
    state.hasChangelist = !changelist.isNull();
    state.changelist = changelist;
    // The signature covers the row's bytes when given, else the changelist itself.
    const QByteArray covered = signedBytes.isNull() ? changelist : signedBytes;
    ChangelistClaim before;
    before.signedAt = claimNow + signedAt;
    before.file = kelvantir.changelist;
    before.product = claimedProduct;
    // The earlier claim runs 30 days and states rollout 25.
    before.expiresAt = before.signedAt + 30 * day;
    before.firstLine = QString::fromUtf8(covered.left(covered.indexOf('\n')));
    QCOMPARE(parseRollout("25", &before.rollout), QString());
    before.installerSize = 5312840;
    // "garbage" stores non-signature text; an empty signer stores nothing.
    if (signer == QLatin1String("garbage"))
        state.signature = "<html>not found</html>\n";
    else if (!signer.isEmpty())
        state.signature = changelistSignatureFile(covered, before,
                                                  signer == QLatin1String("own") ? own : other);

    ChangelistClaim claim;
    QList<MinisignPublicKey> ownKey;
    QCOMPARE(parsePublicKeys(publicKeyLine(own), &ownKey), QString());
    // The arguments after the time are the validity in days (1) and whether a future signature may
    // be replaced. Only when this step passes does carriedFieldsRefusal decide, with the own key,
    // what the earlier claim passes on.
    QString reason = refreshRefusal(kelvantir, state, claimNow, 1, false, &claim);
    if (reason.isEmpty())
        reason = carriedFieldsRefusal(kelvantir, state, ownKey, RefreshOptions(), &claim);
    if (!refusal.isEmpty()) {
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
        return;
    }
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    QCOMPARE(claim.signedAt, claimNow);
    // Validity of one day gives expiry at now plus 86400.
    QCOMPARE(claim.expiresAt, claimNow + day);
    QCOMPARE(claim.product, kelvantir.product);
    QCOMPARE(claim.firstLine, QStringLiteral("3.2.1 [Faster start]"));
    // Rollout 25 survives only where the row marks fields as kept.
    QCOMPARE(rolloutValue(claim.rollout), kept ? QByteArray("25") : QByteArray());
    // No other fields are carried into the new claim.
    QCOMPARE(claim.otherFields, decltype(claim.otherFields)());
    before.installerSize = 5312840;
}

void PublishRulesTest::rolloutRecord_data()
{
    // The served signature's signer (own, other; empty: none) and time and rollout field relative to now
    // (null: none); the record's (time 0: no record; empty line: the current first line); the rollout
    // updater-publish rollout asks for (null: a refresh); the options (older: --accept-older-signature,
    // change: --accept-rollout-change); "rollout:<field>" signed (empty: none), else part of the refusal.
    QTest::addColumn<QString>("served");
    QTest::addColumn<qint64>("servedAt");
    QTest::addColumn<QByteArray>("servedRollout");
    QTest::addColumn<qint64>("recordAt");
    QTest::addColumn<QByteArray>("recordRollout");
    QTest::addColumn<QString>("recordLine");
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("outcome");

    const QByteArray none;
    // Refusal when the served claim is older than the tool's record.
    const QString older = QStringLiteral("is older than the last one this tool signed for KELVANTIR");
    const QString dropped = QStringLiteral("would be dropped and the release offered to every install");
    // clang-format off
    QTest::newRow("no record") << "own" << -day << QByteArray("25") << qint64(0) << none << "" << none << "" << "rollout:25";
    QTest::newRow("record of the served claim") << "own" << -day << QByteArray("25") << -day << QByteArray("25") << "" << none << "" << "rollout:25";
    // A served claim newer than the record wins: 30 is carried, not 10.
    QTest::newRow("served newer than the record") << "own" << -3600LL << QByteArray("30") << -day << QByteArray("10") << "" << none << "" << "rollout:30";
    // A served claim older than the record is refused, even when a rollout is asked for.
    QTest::newRow("an older signature put back") << "own" << -3 * day << QByteArray("50") << -day << QByteArray("10") << "" << none << "" << older;
    // The refusal describes the served claim's time and rollout; no rollout reads as every
    // install.
    QTest::newRow("put back, without a rollout") << "own" << -3 * day << none << -day << QByteArray("0") << "" << none << "" << "(signed 2025-12-11T08:13:20Z, rollout: every install)";
    QTest::newRow("put back, a rollout asked for") << "own" << -3 * day << QByteArray("50") << -day << QByteArray("10") << "" << QByteArray("0") << "" << older;
    // --accept-older-signature takes the older claim and carries its 50.
    QTest::newRow("put back, accepted") << "own" << -3 * day << QByteArray("50") << -day << QByteArray("10") << "" << none << "older" << "rollout:50";
    // Equal age with a different rollout is refused as older too.
    QTest::newRow("as old as the record, another rollout") << "own" << -day << QByteArray("50") << -day << QByteArray("10") << "" << none << "" << older;
    // A halt under another key is refused, since it would be dropped; accepting the change drops
    // it, while asking for a halt keeps 0.
    QTest::newRow("backup key's, halted") << "other" << -day << QByteArray("0") << qint64(0) << none << "" << none << "" << "(halted (0 %), as the served signature states it) " + dropped;
    QTest::newRow("backup key's, halted, drop accepted") << "other" << -day << QByteArray("0") << qint64(0) << none << "" << none << "change" << "rollout:";
    QTest::newRow("backup key's, halted, halt asked for") << "other" << -day << QByteArray("0") << qint64(0) << none << "" << QByteArray("0") << "" << "rollout:0";
    // Every install, 100 % and a finished ramp already reach every install, so nothing is dropped.
    QTest::newRow("backup key's, every install") << "other" << -day << none << qint64(0) << none << "" << none << "" << "rollout:";
    QTest::newRow("backup key's, 100 %") << "other" << -day << QByteArray("100") << qint64(0) << none << "" << none << "" << "rollout:";
    // The ramp ends at 1765000000 + 7 * 86400 = 1765604800, before now (1765700000), so it is
    // done.
    QTest::newRow("backup key's, a ramp done") << "other" << -day << QByteArray("ramp:1765000000:7") << qint64(0) << none << "" << none << "" << "rollout:";
    // This ramp ends at 1765500000 + 604800 = 1766104800, after now, so it is still under way and
    // is refused.
    QTest::newRow("backup key's, a ramp under way") << "other" << -day << QByteArray("ramp:1765500000:7") << qint64(0) << none << "" << none << "" << "(ramp from";
    // With no signature, a halted record is refused as a rollout that would be dropped.
    QTest::newRow("no signature, the record halted") << "" << qint64(0) << none << -day << QByteArray("0") << "" << none << "" << "(halted (0 %), as this tool last signed it) " + dropped;
    // A record whose first line belongs to the release before does not apply to this release.
    QTest::newRow("no signature, the record of the release before") << "" << qint64(0) << none << -day << QByteArray("0") << "3.1.0 [before]" << none << "" << "rollout:";
    QTest::newRow("own, the record of the release before") << "own" << -3600LL << none << -day << QByteArray("0") << "3.1.0 [before]" << none << "" << "rollout:";
    // clang-format on
}

void PublishRulesTest::rolloutRecord()
{
    QFETCH(QString, served);
    QFETCH(qint64, servedAt);
    QFETCH(QByteArray, servedRollout);
    QFETCH(qint64, recordAt);
    QFETCH(QByteArray, recordRollout);
    QFETCH(QString, recordLine);
    QFETCH(QByteArray, asked);
    QFETCH(QString, options);
    QFETCH(QString, outcome);

    SecretKey own;
    generateSecretKey(&own);
    SecretKey other;
    generateSecretKey(&other);
    const QByteArray changelist("3.2.1 [Faster start]\n3.1.0 [before]\n");
    // Builds a claim for the current first line, or the one given, valid two days, with the
    // rollout parsed when given.
    auto claimAt = [&](qint64 at, const QByteArray &rollout, const QString &line) {
        ChangelistClaim made;
        made.signedAt = claimNow + at;
        made.file = kelvantir.changelist;
        made.product = kelvantir.product;
        made.expiresAt = made.signedAt + 2 * day;
        made.firstLine = line.isEmpty() ? QStringLiteral("3.2.1 [Faster start]") : line;
        if (!rollout.isNull())
            made.rolloutRefusal = parseRollout(rollout, &made.rollout);
        return made;
    };
    RefreshState state{true, changelist};
    if (!served.isEmpty())
        state.signature = changelistSignatureFile(changelist, claimAt(servedAt, servedRollout, QString()),
                                                  served == QLatin1String("own") ? own : other);
    // A record time of zero means the tool holds no record.
    if (recordAt != 0)
        state.record = claimAt(recordAt, recordRollout, recordLine);
    RefreshOptions refreshOptions;
    if (!asked.isNull()) {
        Rollout rollout;
        QCOMPARE(parseRollout(asked, &rollout), QString());
        refreshOptions.rollout = rollout;
    }
    refreshOptions.acceptOlder = options == QLatin1String("older");
    refreshOptions.acceptRolloutChange = options == QLatin1String("change");

    ChangelistClaim claim;
    // The first step must pass in every row; refusals here come only from carriedFieldsRefusal.
    QCOMPARE(refreshRefusal(kelvantir, state, claimNow, 2, false, &claim), QString());
    QList<MinisignPublicKey> ownKey;
    QCOMPARE(parsePublicKeys(publicKeyLine(own), &ownKey), QString());
    const QString reason = carriedFieldsRefusal(kelvantir, state, ownKey, refreshOptions, &claim);
    if (!outcome.startsWith(QLatin1String("rollout:"))) {
        QVERIFY2(reason.contains(outcome), qPrintable(reason));
        return;
    }
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    QCOMPARE(claim.rolloutRefusal, QString());
    // The carried rollout, as text, must equal the outcome after "rollout:".
    QCOMPARE(QByteArray("rollout:") + rolloutValue(claim.rollout), outcome.toUtf8());
}

void PublishRulesTest::clockBeforeTheCurrentSignature_data()
{
    QTest::addColumn<qint64>("signedAt"); // the current signature's, relative to now
    QTest::addColumn<bool>("replaceFuture");
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: signed

    const QString before = QStringLiteral("before the current KELVANTIR_Changelist.txt.minisig was signed");
    // Full refusal for a signature dated more than a day past the clock.
    const QString future = QStringLiteral(
        "the current KELVANTIR_Changelist.txt.minisig is dated 2025-12-15T08:13:21Z, more than a day "
        "after the clock (2025-12-14T08:13:20Z): a signature from the future, made on a machine whose "
        "clock was set wrong or with a leaked key; if this clock is right, sign anyway with "
        "--replace-future-signature");
    // clang-format off
    QTest::newRow("made this second") << qint64(0) << false << "";
    // A signature even one second past now is refused; a release must not be dated before one
    // users have seen.
    QTest::newRow("a second ahead") << qint64(1) << false << before;
    QTest::newRow("a day ahead") << day << false << before;
    // Beyond a day past now the refusal speaks of a signature from the future.
    QTest::newRow("a day and a second ahead") << day + 1 << false << future;
    // --replace-future-signature lets the tool sign over a signature more than a day ahead.
    QTest::newRow("a day and a second ahead, replaced") << day + 1 << true << "";
    QTest::newRow("a year ahead, replaced") << 365 * day << true << "";
    // Within a day the clock, not the signature, is set right.
    QTest::newRow("an hour ahead, replacing") << qint64(3600) << true << before;
    // clang-format on
}

void PublishRulesTest::clockBeforeTheCurrentSignature()
{
    QFETCH(qint64, signedAt);
    QFETCH(bool, replaceFuture);
    QFETCH(QString, refusal);

    // A release and a refresh alike: users who saw a signature refuse an older one.
    SecretKey key;
    generateSecretKey(&key);
    const QByteArray changelist("3.1.0 [before]\n");
    ChangelistClaim current;
    current.signedAt = claimNow + signedAt;
    current.file = kelvantir.changelist;
    current.product = kelvantir.product;
    current.expiresAt = current.signedAt + 2 * day;
    current.firstLine = QStringLiteral("3.1.0 [before]");
    const QByteArray signature = changelistSignatureFile(changelist, current, key);

    ReleaseRequest request{kelvantir, QStringLiteral("3.2.1"), QStringLiteral("notes"), true};
    request.now = claimNow;
    request.replaceFutureSignature = replaceFuture;
    // The directory serves the changelist and its signature; the signature's text is the last
    // field.
    DirectoryState state{
        {kelvantir.changelist, kelvantir.changelistSignature()}, changelist, {}, {}, signature};
    ReleasePlan plan;
    const QString released = ::releaseRefusal(request, state, &plan);
    QVERIFY2(refusal.isEmpty() ? released.isEmpty() : released.contains(refusal), qPrintable(released));
    // Unsigned on purpose, nothing is claimed.
    request.signing = false;
    request.stopSigning = true;
    // Unsigned on purpose, the release passes whatever the date of the old signature.
    QCOMPARE(::releaseRefusal(request, state, &plan), QString());

    ChangelistClaim claim;
    // A refresh with the same inputs must give the same refusal text as the release.
    const QString refreshed = refreshRefusal(kelvantir, RefreshState{true, changelist, signature}, claimNow,
                                             2, replaceFuture, &claim);
    QCOMPARE(refreshed, released);
}

void PublishRulesTest::expiryWarning_data()
{
    QTest::addColumn<qint64>("signedAgo");
    QTest::addColumn<qint64>("expiresIn"); // what the claim says, from now
    QTest::addColumn<QString>("span");     // empty: no warning

    const qint64 hour = 3600;
    // Installs honour a claim for at most two days after it is made, whatever it says.
    // clang-format off
    QTest::newRow("made now, for two days") << qint64(0) << 2 * day << "";
    QTest::newRow("made now, claiming a month") << qint64(0) << 30 * day << "";
    // A day left gives no warning; one second less does.
    QTest::newRow("a day left") << day << day << "";
    // 86399 seconds show as "23 hours": whole hours rounded down.
    QTest::newRow("a second under a day") << day + 1 << day - 1 << "23 hours";
    // Installs honour the claim until signedAt plus two days, so a month's claim made 25 hours ago
    // has 23 hours left.
    QTest::newRow("claiming a month, made 25 hours ago") << 25 * hour << 30 * day << "23 hours";
    // Sixty seconds left still shows as "1 hour", so the span never drops below one hour.
    QTest::newRow("claiming a month, a minute of two days left") << 2 * day - 60 << 30 * day << "1 hour";
    QTest::newRow("expiring sooner than two days") << qint64(0) << hour << "1 hour";
    // clang-format on
}

void PublishRulesTest::expiryWarning()
{
    QFETCH(qint64, signedAgo);
    QFETCH(qint64, expiresIn);
    QFETCH(QString, span);
    ChangelistClaim claim;
    claim.signedAt = claimNow - signedAgo;
    claim.expiresAt = claimNow + expiresIn;
    const QString warning = ::expiryWarning(claim, claimNow);
    // The warning is compared in full, including the advice to run refresh.
    QCOMPARE(warning,
             span.isEmpty() ? QString()
                            : QStringLiteral("the changelist's signature expires in %1; run "
                                             "updater-publish refresh")
                                  .arg(span));
}

void PublishRulesTest::optionValues_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("days");        // 0: refused
    QTest::addColumn<QString>("refusal"); // part of the reason when refused

    const QString wholeDays = QStringLiteral("--expires-in must be a whole number of days, at least 1");
    const QString tooLong = QStringLiteral("at most 2 days, not %1: installs honour a changelist's signature "
                                           "for at most 2 days after it is made");
    // clang-format off
    QTest::newRow("two days") << "expires-in" << "2" << 2 << "";
    QTest::newRow("one day") << "expires-in" << "1" << 1 << "";
    // More than two days is refused with the reason stated.
    QTest::newRow("three days") << "expires-in" << "3" << 0 << tooLong.arg(3);
    QTest::newRow("a month") << "expires-in" << "30" << 0 << tooLong.arg(30);
    QTest::newRow("no days") << "expires-in" << "0" << 0 << wholeDays;
    QTest::newRow("negative") << "expires-in" << "-7" << 0 << wholeDays;
    QTest::newRow("fraction") << "expires-in" << "1.5" << 0 << wholeDays;
    QTest::newRow("word") << "expires-in" << "day" << 0 << wholeDays;
    QTest::newRow("empty") << "expires-in" << "" << 0 << wholeDays;
    // A number past the range of int is refused like any other bad value.
    QTest::newRow("past int") << "expires-in" << "99999999999" << 0 << wholeDays;
    // For key names the days column only marks acceptance: 1 accepted, 0 refused.
    QTest::newRow("key name") << "name" << "backup" << 1 << "";
    QTest::newRow("key name with a blank") << "name" << "old everyday" << 1 << "";
    QTest::newRow("no key name") << "name" << "" << 0 << "";
    // A key name with a slash, a backslash, or the parent name ".." is refused.
    QTest::newRow("key name with a slash") << "name" << "keys/backup" << 0 << "";
    QTest::newRow("key name with a backslash") << "name" << "keys\\backup" << 0 << "";
    QTest::newRow("parent as key name") << "name" << ".." << 0 << "";
    // clang-format on
}

void PublishRulesTest::optionValues()
{
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(int, days);
    QFETCH(QString, refusal);
    if (option == QLatin1String("name")) {
        const QString reason = keyNameRefusal(value);
        QCOMPARE(reason.isEmpty(), days != 0);
        return;
    }
    // -1 marks "not written": a refused value must leave it untouched.
    int read = -1;
    const QString reason = expiresInRefusal(value, &read);
    if (days == 0) {
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
        QCOMPARE(read, -1);
    } else {
        QCOMPARE(reason, QString());
        QCOMPARE(read, days);
    }
}

void PublishRulesTest::rolloutOptions_data()
{
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("rampDays");
    QTest::addColumn<QString>("rampStart");
    QTest::addColumn<bool>("halt");
    QTest::addColumn<bool>("everyone");
    QTest::addColumn<QByteArray>("field"); // the claim's field; "refused": a usage error

    // now = 1765700000
    // clang-format off
    QTest::newRow("a share") << "25" << "" << "" << false << false << QByteArray("25");
    QTest::newRow("halt") << "" << "" << "" << true << false << QByteArray("0");
    QTest::newRow("every install") << "" << "" << "" << false << true << QByteArray();
    // A ramp with no start begins at the now passed in, 1765700000.
    QTest::newRow("a ramp from now") << "" << "7" << "" << false << false << QByteArray("ramp:1765700000:7");
    // An explicit start must be in UTC and becomes seconds since the epoch in the field.
    QTest::newRow("a ramp from a time") << "" << "7" << "2026-01-01T00:00:00Z" << false << false << QByteArray("ramp:1767225600:7");
    // Nothing asked, or two choices at once, is a usage error.
    QTest::newRow("nothing asked") << "" << "" << "" << false << false << QByteArray("refused");
    QTest::newRow("a share and a halt") << "25" << "" << "" << true << false << QByteArray("refused");
    // A share must be plain digits and at most 100.
    QTest::newRow("a share over 100") << "101" << "" << "" << false << false << QByteArray("refused");
    QTest::newRow("a share with a sign") << "+5" << "" << "" << false << false << QByteArray("refused");
    QTest::newRow("a share with a percent sign") << "5%" << "" << "" << false << false << QByteArray("refused");
    QTest::newRow("a ramp of no days") << "" << "0" << "" << false << false << QByteArray("refused");
    // A start without the UTC mark is refused, as is a start without a ramp.
    QTest::newRow("a ramp start in local time") << "" << "7" << "2026-01-01T00:00:00" << false << false << QByteArray("refused");
    QTest::newRow("a ramp start without a ramp") << "25" << "" << "2026-01-01T00:00:00Z" << false << false << QByteArray("refused");
    // clang-format on
}

void PublishRulesTest::rolloutOptions()
{
    QFETCH(QString, share);
    QFETCH(QString, rampDays);
    QFETCH(QString, rampStart);
    QFETCH(bool, halt);
    QFETCH(bool, everyone);
    QFETCH(QByteArray, field);

    Rollout rollout;
    // Options in the order share, ramp days, ramp start, halt, every install.
    const QString refusal = rolloutOptionsRefusal({share, rampDays, rampStart, halt, everyone}, 1765700000,
                                                  &rollout);
    // A refusal is shown as "refused" so one column covers both outcomes.
    QCOMPARE(refusal.isEmpty() ? rolloutValue(rollout) : QByteArray("refused"), field);
}

void PublishRulesTest::dryRunWritesNothing_data()
{
    // What is at the name before: "none", "file" (5 bytes) or "link" (to a file outside).
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("printed"); // the change's line, or "refused: <what the refusal says>"
    // clang-format off
    QTest::newRow("new file") << "new" << "none" << "dry run: would add f (3 bytes)";
    // Sizes are the new bytes ("abc", 3) and the present file's ("12345", 5).
    QTest::newRow("replacement of a file") << "replace" << "file" << "dry run: would replace f (3 bytes, now 5)";
    QTest::newRow("replacement of nothing adds") << "replace" << "none" << "dry run: would add f (3 bytes)";
    // A copy reports the source's size: "archive" is 7 bytes.
    QTest::newRow("copy") << "copy" << "none" << "dry run: would add f (7 bytes)";
    QTest::newRow("removal") << "remove" << "file" << "dry run: would remove f (5 bytes)";
    QTest::newRow("removal of nothing") << "remove" << "none" << "refused: is not a file to remove";
    // A symbolic link at the target is refused rather than written through.
    QTest::newRow("new file through a link") << "new" << "link" << "refused: symbolic link";
    QTest::newRow("replacement through a link") << "replace" << "link" << "refused: symbolic link";
    // clang-format on
}

// A dry run notes each change after the checks a real run makes first, and
// leaves the directory as it was: no staged file, no byte changed.
void PublishRulesTest::dryRunWritesNothing()
{
    QFETCH(QString, operation);
    QFETCH(QString, existing);
    QFETCH(QString, printed);

    // A fresh directory per row, so the listing covers only the target; the link target and the
    // copy source live in the shared directory.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString target = QDir(files.path()).filePath(QStringLiteral("f"));
    const QString outside = path(QStringLiteral("outside.txt"));
    const QString source = path(QStringLiteral("source.bin"));
    QVERIFY(writeBytes(outside, "elsewhere"));
    QVERIFY(writeBytes(source, "archive"));
    if (existing == QLatin1String("file"))
        QVERIFY(writeBytes(target, "12345"));
    if (existing == QLatin1String("link"))
        QVERIFY(QFile::link(outside, target));
    // Records each entry's name, contents in hex and modification time, so a staged file, a
    // changed byte or a touched file would all change the listing.
    auto listing = [&files] {
        QStringList entries;
        // Hidden entries are included, since staged files begin with a dot.
        QDirIterator it(files.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            QFile file(info.filePath());
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            entries << QStringLiteral("%1 %2 %3")
                           .arg(info.fileName(), QString::fromLatin1(bytes.toHex()))
                           .arg(info.lastModified().toMSecsSinceEpoch());
        }
        return entries;
    };
    const QStringList before = listing();

    // true makes the writes a dry run.
    StagedWrites writes(true);
    QString failure;
    QByteArray digest;
    if (operation == QLatin1String("new"))
        failure = writes.addNew(target, "abc", StagedWrites::readableByAll());
    else if (operation == QLatin1String("replace"))
        failure = writes.addReplacement(target, "abc");
    else if (operation == QLatin1String("copy"))
        failure = writes.addNewCopy(target, source, StagedWrites::readableByAll(), &digest);
    else
        failure = writes.addRemoval(target);

    QCOMPARE(listing(), before);
    if (printed.startsWith(QLatin1String("refused: "))) {
        QVERIFY2(failure.contains(printed.mid(9)), qPrintable(failure));
        // A refused operation is not planned.
        QVERIFY(writes.planned().empty());
        return;
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    if (operation == QLatin1String("copy")) {
        QByteArray expected;
        // The copy's digest is computed from the source, though nothing was copied.
        QVERIFY(fileDigest(source, &expected).isEmpty());
        QCOMPARE(digest, expected);
    }
    const DryRunClaim claim{"timestamp:1\tfile:f", QStringLiteral("/keys/updater.key.claims/K-00")};
    // After the change's line come the claim to sign, the claims record and the closing line.
    const QStringList lines = dryRunLines(files.path(), writes.planned(), claim);
    QCOMPARE(lines.value(0), printed);
    QCOMPARE(lines.value(1), QStringLiteral("dry run: would sign the claim: timestamp:1\tfile:f"));
    QCOMPARE(lines.value(2), QStringLiteral("dry run: would record it in /keys/updater.key.claims/K-00"));
    QCOMPARE(lines.value(3), QStringLiteral("dry run: nothing was changed in %1").arg(files.path()));
}

void PublishRulesTest::statusProblem_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QString>("problem"); // what it says; empty: consistent
    const int installed = int(Outcome::Installed);
    const int matches = int(BlockIndexFinding::State::Matches);
    const int missing = int(BlockIndexFinding::State::Missing);
    const int wrong = int(BlockIndexFinding::State::Wrong);
    // clang-format off
    QTest::newRow("installed, index matches") << installed << matches << "";
    // A missing block index is only a warning and not a problem.
    QTest::newRow("installed, no index: only a warning") << installed << missing << "";
    // A wrong index is a problem, with the finding's detail at the end.
    QTest::newRow("installed, wrong index") << installed << wrong << "the block index of 3.2.1 does not describe its installer: cut short";
    QTest::newRow("up to date") << int(Outcome::UpToDate) << matches << "";
    QTest::newRow("not offered") << int(Outcome::NotOffered) << matches << "nothing offered: why";
    // For versions that are not offered or not installed, the verdict's reason follows a colon.
    QTest::newRow("offered, not installed") << int(Outcome::OfferedNotInstalled) << matches << "offers 3.2.1, but the updater would not install it: why";
    // clang-format on
}

// status accepts a product exactly when check would.
void PublishRulesTest::statusProblem()
{
    QFETCH(int, outcome);
    QFETCH(int, blocks);
    QFETCH(QString, problem);
    Verdict verdict;
    verdict.outcome = Outcome(outcome);
    verdict.version = QStringLiteral("3.2.1");
    verdict.reason = QStringLiteral("why");
    // The finding's state comes from the row; its detail is fixed.
    const BlockIndexFinding finding{BlockIndexFinding::State(blocks), QStringLiteral("cut short")};
    QCOMPARE(::statusProblem(verdict, finding), problem);
}

void PublishRulesTest::previousRelease_data()
{
    QTest::addColumn<QStringList>("installers");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("previous");
    // clang-format off
    QTest::newRow("by version, not by name") << QStringList{"1.2", "1.9", "1.10"} << "1.10" << "1.9";
    // A release newer than the current one is not its previous release.
    QTest::newRow("a newer one than the current is no previous") << QStringList{"1.0", "2.0", "3.0"} << "2.0" << "1.0";
    // The only release has no previous one, which gives an empty string.
    QTest::newRow("the only release") << QStringList{"2.0"} << "2.0" << "";
    // A version that cannot be ordered is skipped.
    QTest::newRow("an unordered version is skipped") << QStringList{"nightly", "1.0", "2.0"} << "2.0" << "1.0";
    // clang-format on
}

void PublishRulesTest::previousRelease()
{
    QFETCH(QStringList, installers);
    QFETCH(QString, current);
    QFETCH(QString, previous);
    // A signature or block index alone is no release.
    QStringList names{kelvantir.signatureName(QStringLiteral("1.95")),
                      kelvantir.blockIndexName(QStringLiteral("1.96")), kelvantir.changelist};
    for (const QString &version : installers)
        names << kelvantir.installerName(version);
    // Sorted so the result does not depend on the order of the listing.
    names.sort();
    QCOMPARE(::previousRelease(kelvantir, names, current), previous);
}

void PublishRulesTest::updateCost_data()
{
    // One letter a block of the new archive: "s" from the seed, "f" fetched.
    QTest::addColumn<QString>("blocks");
    QTest::addColumn<qint64>("archiveLength");
    QTest::addColumn<qint64>("fetched"); // the index (100 bytes) included
    QTest::addColumn<bool>("fromBlocks");
    const qint64 block = 4096;
    // clang-format off
    QTest::newRow("all from the seed: the index alone") << "ssss" << 4 * block << qint64(100) << true;
    // One fetched block adds 4096: 100 + 4096.
    QTest::newRow("one block fetched") << "sfss" << 4 * block << 100 + block << true;
    // The fetched last block is 10 bytes: 100 + 10 = 110.
    QTest::newRow("a short last block") << "ssf" << 2 * block + 10 << qint64(110) << true;
    // With nothing in the seed, the whole installer is fetched plus the index, and fromBlocks is
    // false.
    QTest::newRow("nothing in the seed: the whole installer") << "fff" << 3 * block << 100 + 3 * block << false;
    // clang-format on
}

// What an update from the previous release costs: the index, then the ranges
// the updater asks for, or all of it when the seed gives nothing.
void PublishRulesTest::updateCost()
{
    QFETCH(QString, blocks);
    QFETCH(qint64, archiveLength);
    QFETCH(qint64, fetched);
    QFETCH(bool, fromBlocks);
    BlockIndex index;
    index.blockSize = 4096;
    index.archiveLength = archiveLength;
    // Block contents do not matter here, only their number.
    index.blocks.resize(size_t(blocks.size()));
    std::vector<BlockSource> plan;
    qint64 reused = 0;
    for (int at = 0; at < blocks.size(); ++at) {
        const bool seeded = blocks.at(at) == QLatin1Char('s');
        // A seeded block is read from the seed at the same offset; a fetched one takes a default
        // BlockSource.
        plan.push_back(seeded ? BlockSource{0, index.blockStart(at)} : BlockSource{});
        // blockLength gives the last block's real length, so a short block adds only its bytes.
        reused += seeded ? index.blockLength(at) : 0;
    }
    // The last argument is the index size counted in the cost.
    const UpdateCost cost = ::updateCost(index, plan, reused, 100);
    QCOMPARE(cost.fetchedBytes, fetched);
    QCOMPARE(cost.fromBlocks, fromBlocks);
    QCOMPARE(cost.installerBytes, archiveLength);
}

void PublishRulesTest::sharedSentencesContinueLines_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("continued");

    // clang-format off
    QTest::newRow("a sentence") << "The trusted comment does not match its signature" << "the trusted comment does not match its signature";
    // A sentence beginning with a file name keeps its case.
    QTest::newRow("a file name") << "KELVANTIR_Changelist.txt does not match its signature" << "KELVANTIR_Changelist.txt does not match its signature";
    QTest::newRow("a product name") << "BrindleQuarry_Changelist.txt does not match its signature" << "BrindleQuarry_Changelist.txt does not match its signature";
    QTest::newRow("already lower case") << "it was made with another key" << "it was made with another key";
    QTest::newRow("one word") << "Malformed" << "malformed";
    // An empty sentence stays empty.
    QTest::newRow("empty") << "" << "";
    // clang-format on
}

void PublishRulesTest::sharedSentencesContinueLines()
{
    QFETCH(QString, sentence);
    QFETCH(QString, continued);
    QCOMPARE(asContinuation(sentence), continued);
}

// Runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(PublishRulesTest)
#include "test_publish_rules.moc"
