/*
 * Tests the check cache's rules and its on-disk store. The rules covered are which conditional
 * header a kept entry's validators produce, which answers may be kept, how a status is used, and
 * how an entry is formatted and parsed. Store and load are tested per kind and per address against
 * a new user cache for each test function and data row, because init points XDG_CACHE_HOME at a
 * fresh temporary directory every time. The CheckRound tests follow the order the code needs:
 * noteAnswer then stage for each file, and nothing reaches the cache until accept, while refuse
 * drops the changelist's and signature's entries.
 */
#include "cache/check_cache.h"
#include "cache/check_round.h"
#include "cache/user_cache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace CheckCache;

// Which validators go out, which answers are kept, what a 304 means, and the
// entries' file format, on the real user cache.
class CheckCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void conditionalHeadersSent_data();
    void conditionalHeadersSent();
    void answerKept_data();
    void answerKept();
    void answerUsed_data();
    void answerUsed();
    void entryRoundTrips();
    void malformedEntry_data();
    void malformedEntry();
    void loadFindsOnlyTheSameAddress();
    void storeKeepsOneEntryPerKind();
    void storeRefusesWhatItCannotKeep_data();
    void storeRefusesWhatItCannotKeep();
    void roundKeepsNothingBeforeItIsAccepted();
    void refusedRoundRemovesTheChangelistsEntries_data();
    void refusedRoundRemovesTheChangelistsEntries();

private:
    // Owned per test: replacing it in init deletes the previous temporary directory, and with it
    // every cache file the last test wrote.
    std::unique_ptr<QTemporaryDir> home;
};

// Needed so AnswerUse can be a QTest data column in answerUsed_data and be read back with QFETCH.
Q_DECLARE_METATYPE(CheckCache::AnswerUse)

namespace {

const QUrl listingUrl(QStringLiteral("http://updates.example.com/files/"));
// A quoted strong ETag; the rows below expect it back unchanged as If-None-Match.
const QByteArray etag = "\"66a1f0c2-3c1\"";
// Used as the Last-Modified validator in the rows and entries below.
const QByteArray date = "Wed, 24 Jul 2024 12:00:00 GMT";

} // namespace

void CheckCacheTest::init()
{
    // Made anew before every test function and every data row, since QtTest runs init before each
    // one.
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
    // Set after the directory is checked valid, so the cache that store and load use starts empty
    // inside it.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home->path()));
}

// An empty name column means no conditional header is expected. The rows show that the ETag wins
// when both validators exist, and that a weak ETag passes through as is. A validator unfit for a
// header line is dropped: one with a line break, a control character, 1025 characters or non-ASCII
// bytes.
void CheckCacheTest::conditionalHeadersSent_data()
{
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    // clang-format off
    QTest::newRow("both: the ETag decides") << etag << date << QByteArray("If-None-Match") << etag;
    QTest::newRow("weak ETag") << QByteArray("W/\"1\"") << QByteArray() << QByteArray("If-None-Match") << QByteArray("W/\"1\"");
    QTest::newRow("date only") << QByteArray() << date << QByteArray("If-Modified-Since") << date;
    // Only the ETag with CR LF is rejected, so the request falls back to If-Modified-Since rather
    // than sending nothing.
    QTest::newRow("ETag with a line break, date") << QByteArray("\"1\"\r\nX: y") << date << QByteArray("If-Modified-Since") << date;
    QTest::newRow("neither") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("date with a control character") << QByteArray() << QByteArray("Wed\x01") << QByteArray() << QByteArray();
    QTest::newRow("ETag of 1025 characters") << QByteArray(1025, 'a') << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("non-ASCII ETag") << QByteArray("\"\xc3\xa9\"") << QByteArray() << QByteArray() << QByteArray();
    // clang-format on
}

void CheckCacheTest::conditionalHeadersSent()
{
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    const auto headers = conditionalHeaders({etag, lastModified});
    // An empty list means a plain request; otherwise exactly one pair is expected, so both headers
    // are never sent together.
    if (name.isEmpty())
        QVERIFY(headers.isEmpty());
    else
        QCOMPARE(headers, (QList<QPair<QByteArray, QByteArray>>{{name, value}}));
}

// Only a 200 with at least one validator and no no-store directive is kept. The no-store row shows
// the directive is found among others and regardless of case. max-age does not stop keeping, and
// 203, 206, 304 and 404 are refused even with an ETag.
void CheckCacheTest::answerKept_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<QByteArray>("cacheControl");
    QTest::addColumn<bool>("kept");
    // clang-format off
    QTest::newRow("200 with ETag") << 200 << etag << QByteArray() << QByteArray() << true;
    QTest::newRow("200 with date") << 200 << QByteArray() << date << QByteArray() << true;
    QTest::newRow("200 with max-age") << 200 << etag << QByteArray() << QByteArray("public, max-age=60") << true;
    QTest::newRow("200 without validators") << 200 << QByteArray() << QByteArray() << QByteArray() << false;
    QTest::newRow("200 with no-store") << 200 << etag << date << QByteArray("private, No-Store") << false;
    QTest::newRow("203") << 203 << etag << QByteArray() << QByteArray() << false;
    QTest::newRow("206") << 206 << etag << QByteArray() << QByteArray() << false;
    QTest::newRow("304") << 304 << etag << QByteArray() << QByteArray() << false;
    QTest::newRow("404") << 404 << etag << QByteArray() << QByteArray() << false;
    // clang-format on
}

void CheckCacheTest::answerKept()
{
    QFETCH(int, status);
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QFETCH(QByteArray, cacheControl);
    QFETCH(bool, kept);
    QCOMPARE(mayKeepAnswer(status, {etag, lastModified}, cacheControl), kept);
}

// A 304 is usable only when an entry is kept for this URL; otherwise the check fails. Status 0, a
// reply with no HTTP status, is taken as a full body, like a 200.
void CheckCacheTest::answerUsed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("keptForThisUrl");
    QTest::addColumn<AnswerUse>("use");
    // clang-format off
    QTest::newRow("200") << 200 << true << AnswerUse::Body;
    QTest::newRow("304 with an entry") << 304 << true << AnswerUse::Kept;
    QTest::newRow("304 without one") << 304 << false << AnswerUse::Failed;
    QTest::newRow("no status (not HTTP)") << 0 << false << AnswerUse::Body;
    // clang-format on
}

void CheckCacheTest::answerUsed()
{
    QFETCH(int, status);
    QFETCH(bool, keptForThisUrl);
    QFETCH(AnswerUse, use);
    QCOMPARE(answerUse(status, keptForThisUrl), use);
}

void CheckCacheTest::entryRoundTrips()
{
    // The body is kept byte for byte, blank lines and all.
    const Entry entry{listingUrl, {etag, date}, "<a href=\"x\">x</a>\n\n\r\nend"};
    const QByteArray text = formatEntry(entry);
    // The head is line-based: a version line, the URL, each validator in turn, then an empty line
    // before the body.
    QVERIFY(text.startsWith("updater check 1\nurl http://updates.example.com/files/\netag " + etag
                            + "\nlast-modified " + date + "\n\n"));
    // Parsing the formatted text must give back every field, the body with its blank lines and CR
    // included.
    const std::optional<Entry> back = parseEntry(text);
    QVERIFY(back);
    QCOMPARE(back->url, entry.url);
    QCOMPARE(back->validators.etag, etag);
    QCOMPARE(back->validators.lastModified, date);
    QCOMPARE(back->body, entry.body);
}

// Each row breaks one rule of the entry format, and parseEntry must reject it rather than guess.
// The rules cover a missing validator, a head with no empty line after it, a version other than 1,
// an unknown key, and validators out of order or repeated. They also cover CR line endings, a URL
// with user info and a URL not in encoded form.
void CheckCacheTest::malformedEntry_data()
{
    QTest::addColumn<QByteArray>("text");
    // The valid first two lines; each row appends what follows them.
    const QByteArray head = "updater check 1\nurl http://updates.example.com/files/\n";
    // clang-format off
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no validator") << head + "\nbody";
    QTest::newRow("no blank line") << head + "etag " + etag + "\n";
    QTest::newRow("other version") << "updater check 2\nurl http://updates.example.com/files/\netag " + etag + "\n\nbody";
    QTest::newRow("unknown line") << head + "etag " + etag + "\nsize 4\n\nbody";
    QTest::newRow("validators in the wrong order") << head + "last-modified " + date + "\netag " + etag + "\n\nbody";
    QTest::newRow("ETag twice") << head + "etag " + etag + "\netag " + etag + "\n\nbody";
    QTest::newRow("CR in the head") << "updater check 1\r\nurl http://updates.example.com/files/\netag " + etag + "\n\nbody";
    QTest::newRow("URL with a password") << "updater check 1\nurl http://u:p@updates.example.com/files/\netag " + etag + "\n\nbody";
    QTest::newRow("URL not encoded") << "updater check 1\nurl http://updates.example.com/a b/\netag " + etag + "\n\nbody";
    // clang-format on
}

void CheckCacheTest::malformedEntry()
{
    QFETCH(QByteArray, text);
    QCOMPARE(parseEntry(text).has_value(), false);
}

// Entries are keyed by kind and address: the stored listing is found neither under another URL nor
// under another kind for the same URL.
void CheckCacheTest::loadFindsOnlyTheSameAddress()
{
    QVERIFY(store(SavedFileKind::Listing, listingUrl, {etag, {}}, "listing"));
    QCOMPARE(load(SavedFileKind::Listing, listingUrl)->body, QByteArray("listing"));
    QVERIFY(!load(SavedFileKind::Listing, QUrl(QStringLiteral("http://mirror.example.com/files/"))));
    QVERIFY(!load(SavedFileKind::Changelist, listingUrl));
    QVERIFY(!load(SavedFileKind::Installer, listingUrl));

    // An entry of another address under this address's name (a copied file) is not this address's.
    const QString dir = UserCache::directory();
    const QUrl other(QStringLiteral("http://other.example.com/files/"));
    // entryName gives the file name for a kind and URL; the rename puts this listing's file where
    // the other URL's entry would be.
    QVERIFY(QFile::rename(dir + '/' + entryName(SavedFileKind::Listing, listingUrl),
                          dir + '/' + entryName(SavedFileKind::Listing, other)));
    // load must check the URL kept inside the entry, so a file under a matching name but for
    // another address is not returned.
    QVERIFY(!load(SavedFileKind::Listing, other));
}

// Each kind keeps one entry: the mirror's listing replaces the first URL's listing, while the
// changelist entry beside it stays.
void CheckCacheTest::storeKeepsOneEntryPerKind()
{
    const QUrl mirror(QStringLiteral("http://mirror.example.com/files/"));
    QVERIFY(store(SavedFileKind::Listing, listingUrl, {etag, {}}, "first"));
    QVERIFY(store(SavedFileKind::Changelist, QUrl(QStringLiteral("http://updates.example.com/files/C.txt")),
                  {{}, date}, "1.0\n"));
    QVERIFY(store(SavedFileKind::Listing, mirror, {etag, {}}, "second"));
    QVERIFY(!load(SavedFileKind::Listing, listingUrl));
    QCOMPARE(load(SavedFileKind::Listing, mirror)->body, QByteArray("second"));
    const QStringList names = QDir(UserCache::directory()).entryList(QDir::Files);
    // One listing file and one changelist file.
    QCOMPARE(names.size(), 2);
    // No server text names a file.
    for (const QString &name : names)
        QVERIFY2(!name.contains(QLatin1String("example")), qPrintable(name));
}

// store refuses an answer with no validator, a changelist body one byte over sizeCapFor, and any
// installer, even a small one with an ETag.
void CheckCacheTest::storeRefusesWhatItCannotKeep_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<qint64>("bodySize");
    // clang-format off
    QTest::newRow("no validator") << int(SavedFileKind::Listing) << QByteArray() << qint64(10);
    QTest::newRow("changelist over its cap") << int(SavedFileKind::Changelist) << etag << sizeCapFor(SavedFileKind::Changelist) + 1;
    QTest::newRow("an installer") << int(SavedFileKind::Installer) << etag << qint64(10);
    // clang-format on
}

void CheckCacheTest::storeRefusesWhatItCannotKeep()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, etag);
    QFETCH(qint64, bodySize);
    QVERIFY(!store(SavedFileKind(kind), listingUrl, {etag, {}}, QByteArray(int(bodySize), 'x')));
    // A refused store must also leave nothing behind for load to find.
    QVERIFY(!load(SavedFileKind(kind), listingUrl));
}

// Nothing staged is in the cache before accept. accept writes only the bodies whose answers were
// noted as keepable and returns their URLs in the order they were noted. In noteAnswer, the first
// flag marks an answer that may be kept and the second marks a body that came from a kept entry.
void CheckCacheTest::roundKeepsNothingBeforeItIsAccepted()
{
    const QUrl changelistUrl(QStringLiteral("http://updates.example.com/files/KELVANTIR_Changelist.txt"));
    CheckRound round;
    round.noteAnswer(SavedFileKind::Listing, listingUrl, {etag, QByteArray()}, true, false);
    round.stage(SavedFileKind::Listing, "listing");
    round.noteAnswer(SavedFileKind::Changelist, changelistUrl, {etag, QByteArray()}, true, false);
    round.stage(SavedFileKind::Changelist, "3.2 [new]\n");
    // An answer that forbids keeping (no-store, no validator) stays out.
    round.noteAnswer(SavedFileKind::ChangelistSignature, changelistUrl, {}, false, false);
    round.stage(SavedFileKind::ChangelistSignature, "signature");
    QVERIFY(!load(SavedFileKind::Listing, listingUrl));
    QVERIFY(!load(SavedFileKind::Changelist, changelistUrl));
    // The signature is missing because its answer was noted as not keepable.
    QCOMPARE(round.accept(), (QList<QUrl>{listingUrl, changelistUrl}));
    QCOMPARE(load(SavedFileKind::Listing, listingUrl)->body, QByteArray("listing"));
    QCOMPARE(load(SavedFileKind::Changelist, changelistUrl)->body, QByteArray("3.2 [new]\n"));
    // Accepted once: a round says nothing more.
    QVERIFY(round.accept().isEmpty());
}

// refuse returns whether to ask again, which is true only when the refused changelist or signature
// came from a kept entry. When both came fresh from the server, there is no kept copy to blame.
void CheckCacheTest::refusedRoundRemovesTheChangelistsEntries_data()
{
    QTest::addColumn<bool>("changelistFromKept");
    QTest::addColumn<bool>("signatureFromKept");
    QTest::addColumn<bool>("askAgain");
    // clang-format off
    QTest::newRow("both fresh: nothing kept to blame") << false << false << false;
    QTest::newRow("the kept changelist") << true << false << true;
    QTest::newRow("the kept signature") << false << true << true;
    // clang-format on
}

void CheckCacheTest::refusedRoundRemovesTheChangelistsEntries()
{
    QFETCH(bool, changelistFromKept);
    QFETCH(bool, signatureFromKept);
    QFETCH(bool, askAgain);
    const QUrl changelistUrl(QStringLiteral("http://updates.example.com/files/KELVANTIR_Changelist.txt"));
    const QUrl signatureUrl(
        QStringLiteral("http://updates.example.com/files/KELVANTIR_Changelist.txt.minisig"));
    // All three kinds are stored first, so the test can show refuse removing the changelist and
    // signature entries but leaving the listing.
    QVERIFY(store(SavedFileKind::Listing, listingUrl, {etag, QByteArray()}, "listing"));
    QVERIFY(store(SavedFileKind::Changelist, changelistUrl, {etag, QByteArray()}, "forged"));
    QVERIFY(store(SavedFileKind::ChangelistSignature, signatureUrl, {etag, QByteArray()}, "signature"));

    CheckRound round;
    round.noteAnswer(SavedFileKind::Listing, listingUrl, {etag, QByteArray()}, false, true);
    round.noteAnswer(SavedFileKind::Changelist, changelistUrl, {etag, QByteArray()}, !changelistFromKept,
                     changelistFromKept);
    // Only the changelist is staged; after refuse, it must not be written by a later accept
    // either.
    round.stage(SavedFileKind::Changelist, "forged");
    round.noteAnswer(SavedFileKind::ChangelistSignature, signatureUrl, {etag, QByteArray()},
                     !signatureFromKept, signatureFromKept);
    QCOMPARE(round.refuse(), askAgain);
    QVERIFY(!load(SavedFileKind::Changelist, changelistUrl));
    QVERIFY(!load(SavedFileKind::ChangelistSignature, signatureUrl));
    // The listing is not what was refused.
    QVERIFY(load(SavedFileKind::Listing, listingUrl));
    // After refuse, accept writes nothing and returns no URLs.
    QVERIFY(round.accept().isEmpty());
}

// Only files and values are tested, so no GUI application is created.
QTEST_GUILESS_MAIN(CheckCacheTest)
#include "test_check_cache.moc"
