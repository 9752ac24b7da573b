/*
 * Tests how the updater scans a downloaded server index page for the changelist link and then asks
 * for it. Two table tests cover single lines: isChangelistLine says whether a line links the
 * changelist, and listingLineKind sorts lines for the support log. realIndexPage runs the whole
 * chain against nginx or python http.server. The other two tests call scanListing directly on a
 * written or missing file. init resets the update names and empties the downloads directory. Tests
 * that need a detected product call detectFirstProduct after building their TestRun, and then
 * watch run.runEnd and run.access.
 */
#include "app/run_end.h"
#include "test_helpers.h"
#include "test_servers.h"
#include "rules/listing_match.h"
#include "rules/update_names.h"
#include "update_test_access.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// Finding the changelist link in the server's index page and asking for it.
class ListingScanTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void isChangelistLine_data();
    void isChangelistLine();
    void listingLineKind_data();
    void listingLineKind();
    void realIndexPage_data();
    void realIndexPage();
    void secondMatchingLineStartsNothing();
    void unusableListingEndsRun_data();
    void unusableListingEndsRun();

private:
    // Where the listing (download.txt) and the fetched changelist are saved. init empties it
    // before every test, so no earlier file can satisfy a check.
    QTemporaryDir downloads;
};

Q_DECLARE_METATYPE(ListingLineKind)

namespace {

// The first product's changelist name, used both as the name the scan looks for and as the
// expected file and URL tail.
const QString kelvantirChangelist = QStringLiteral("KELVANTIR_Changelist.txt");

// Sets the UpdateNames globals as detecting KELVANTIR beside the updater would. Tests call it
// after the TestRun is made and before the download or scan starts.
void detectFirstProduct()
{
    UpdateNames::changelistName = kelvantirChangelist;
    UpdateNames::installerStem = QStringLiteral("KELVANTIR_Installer_Ver_");
    UpdateNames::productExe = QStringLiteral("KELVANTIR.exe");
}

QString testBaseUrl()
{
    return QStringLiteral("http://127.0.0.1:%1/files/").arg(testPort());
}

// python3 -m http.server over dir, until destroyed.
class PythonServer
{
public:
    // Takes a free port first; listenPort is declared before process, so it is set before the body
    // uses it. The server starts bound to loopback with stdout discarded and stderr passed
    // through. The constructor does not wait, so callers must call waitUntilListening before any
    // request.
    explicit PythonServer(const QString &dir)
        : listenPort(freePort())
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("python3"),
                      {QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
                       QStringLiteral("127.0.0.1"), QString::number(listenPort),
                       QStringLiteral("--directory"), dir});
    }
    ~PythonServer() { stopServerProcess(process); }
    bool waitUntilListening() { return ::waitUntilListening(process, listenPort); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(listenPort); }

private:
    quint16 listenPort;
    QProcess process;
};

} // namespace

void ListingScanTest::init()
{
    // Without this reset, names set by detectFirstProduct in an earlier test would still be in
    // effect here.
    resetUpdateNames();
    QVERIFY(downloads.isValid());
    QVERIFY(emptyDirectory(downloads.path()));
}

void ListingScanTest::isChangelistLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");

    const QString k = kelvantirChangelist;
    // clang-format off
    QTest::newRow("nginx autoindex line")
        << QStringLiteral("<a href=\"KELVANTIR_Changelist.txt\">KELVANTIR_Changelist.txt</a>  "
                          "                     13-Dec-2026 14:00                  42\n")
        << k << true;
    // White space in the link text is ignored when the name is compared, including a tab before
    // the closing tag.
    QTest::newRow("white space inside the link text")
        << QStringLiteral("<a href=\"x\"> KELVANTIR _Change list.txt\t </a>\n") << k << true;
    QTest::newRow("no-break space before the closing tag")
        << QStringLiteral("<a href=\"x\">KELVANTIR_Changelist.txt\u00a0</a>\n") << k << true;
    QTest::newRow("CR at the end") << QStringLiteral("<a href=\"x\">KELVANTIR_Changelist.txt</a>\r\n") << k << true;
    // Matching the changelist name ignores case, unlike the installer stem in listingLineKind.
    QTest::newRow("upper case") << QStringLiteral("<A HREF=\"x\">KELVANTIR_CHANGELIST.TXT</A>\n") << k << true;
    // The name must be in the link text before "</a>", so a match only in the href does not count.
    QTest::newRow("href only")
        << QStringLiteral("<a href=\"KELVANTIR_Changelist.txt\">changes</a>\n") << k << false;
    QTest::newRow("name without closing tag") << QStringLiteral("KELVANTIR_Changelist.txt\n") << k << false;
    // The name only has to close the link text, so a longer name ending in it still matches.
    QTest::newRow("prefix before the name")
        << QStringLiteral("<a href=\"x\">OLD_KELVANTIR_Changelist.txt</a>\n") << k << true;
    // Lines are judged one at a time, so a link split over two lines matches on neither half.
    QTest::newRow("split link, first line")
        << QStringLiteral("<a href=\"KELVANTIR_Changelist.txt\">KELVANTIR_Changelist\n") << k << false;
    QTest::newRow("split link, second line") << QStringLiteral(".txt</a>\n") << k << false;
    QTest::newRow("other product's changelist")
        << QStringLiteral("<a href=\"x\">BrindleQuarry_Changelist.txt</a>\n") << k << false;
    // The reset name "Changelist.txt" is the tail of both products' names, so it matches the other
    // product's link too.
    QTest::newRow("bare name matches either product")
        << QStringLiteral("<a href=\"x\">BrindleQuarry_Changelist.txt</a>\n") << QStringLiteral("Changelist.txt")
        << true;
    // clang-format on
}

void ListingScanTest::isChangelistLine()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    // The leading :: reaches the free function rather than this slot of the same name.
    QCOMPARE(::isChangelistLine(line, name), matches);
}

// Which lines of a listing the support log keeps, and as what.
void ListingScanTest::listingLineKind_data()
{
    QTest::addColumn<QString>("line");
    // Usable as a column because of the Q_DECLARE_METATYPE above.
    QTest::addColumn<ListingLineKind>("kind");
    // clang-format off
    QTest::newRow("changelist link") << QStringLiteral("<a href=\"KELVANTIR_Changelist.txt\">KELVANTIR_Changelist.txt</a> 13-Dec-2026 42\n") << ListingLineKind::Changelist;
    QTest::newRow("installer") << QStringLiteral("<a href=\"KELVANTIR_Installer_Ver_3.2.1.exe\">KELVANTIR_Installer_Ver_3.2.1.exe</a>\n") << ListingLineKind::Installer;
    QTest::newRow("signature") << QStringLiteral("<a href=\"KELVANTIR_Installer_Ver_3.2.1.exe.minisig\">KELVANTIR_Installer_Ver_3.2.1.exe.minisig</a>\n") << ListingLineKind::Signature;
    QTest::newRow("block index") << QStringLiteral("<a href=\"KELVANTIR_Installer_Ver_3.2.1.exe.blocks\">KELVANTIR_Installer_Ver_3.2.1.exe.blocks</a> 13-Dec-2026 1204\n") << ListingLineKind::BlockIndex;
    // The block index is still recognised when white space splits its name.
    QTest::newRow("block index, name cut by white space") << QStringLiteral("KELVANTIR_Installer_Ver_3.2.1.exe .blocks\n") << ListingLineKind::BlockIndex;
    QTest::newRow("installer name with white space") << QStringLiteral("KELVANTIR_Installer_ Ver_3.2.1.exe\r\n") << ListingLineKind::Installer;
    // The installer stem is matched case-sensitively, so a lower-case installer line is Other.
    QTest::newRow("installer in other case") << QStringLiteral("<a href=\"x\">kelvantir_installer_ver_3.2.1.exe</a>\n") << ListingLineKind::Other;
    QTest::newRow("other product's installer") << QStringLiteral("<a href=\"x\">BrindleQuarry_Installer_Ver_3.exe</a>\n") << ListingLineKind::Other;
    // Only installer files count as Signature; the changelist's .minisig line is Other.
    QTest::newRow("the changelist's signature") << QStringLiteral("<a href=\"KELVANTIR_Changelist.txt.minisig\">KELVANTIR_Changelist.txt.minisig</a> 13-Dec-2026 412\n") << ListingLineKind::Other;
    QTest::newRow("changelist only as link target") << QStringLiteral("<a href=\"KELVANTIR_Changelist.txt\">changes</a>\n") << ListingLineKind::Other;
    QTest::newRow("page markup") << QStringLiteral("<html><head><title>Index of /files/</title></head>\n") << ListingLineKind::Other;
    // clang-format on
}

void ListingScanTest::listingLineKind()
{
    QFETCH(QString, line);
    QFETCH(ListingLineKind, kind);
    // The stem is passed in directly here, so this test does not depend on UpdateNames.
    QCOMPARE(::listingLineKind(line, kelvantirChangelist, QStringLiteral("KELVANTIR_Installer_Ver_")), kind);
}

void ListingScanTest::realIndexPage_data()
{
    QTest::addColumn<bool>("python");
    // clang-format off
    QTest::newRow("nginx autoindex") << false;
    QTest::newRow("python http.server") << true;
    // clang-format on
}

// The real chain: the index page saved as download.txt is scanned, and the
// changelist it links is fetched from the test base URL and saved.
void ListingScanTest::realIndexPage()
{
    QFETCH(bool, python);

    // nginx serves root, so files/ appears at /files/ as testBaseUrl expects. The python server
    // serves files/ itself at its own root.
    QTemporaryDir root;
    const QDir files(root.filePath(QStringLiteral("files")));
    QVERIFY(files.mkpath(QStringLiteral(".")));
    const QByteArray changelist = "3.2.1 [fixes]\nmore notes\n";
    // The other product's changelist and an installer sit beside KELVANTIR's, so the scan has to
    // pick the right link.
    QVERIFY(writeFile(files.filePath(QStringLiteral("BrindleQuarry_Changelist.txt")), "9.9.9\n"));
    QVERIFY(writeFile(files.filePath(kelvantirChangelist), changelist));
    QVERIFY(writeFile(files.filePath(QStringLiteral("KELVANTIR_Installer_Ver_3.2.1.exe")), "archive"));
    NginxServer nginx(root.path());
    QVERIFY(nginx.start());
    std::unique_ptr<PythonServer> pythonServer;
    // The listing comes from nginx unless the row asks for python. The changelist is fetched from
    // testBaseUrl either way (see the URL check below).
    QString listingUrl = testBaseUrl();
    if (python) {
        pythonServer = std::make_unique<PythonServer>(files.path());
        QVERIFY(pythonServer->waitUntilListening());
        listingUrl = pythonServer->url();
    }

    TestRun run;
    detectFirstProduct();
    run.access.download(listingUrl, QStringLiteral("download.txt"), downloads.path());
    // No local changelist beside the test program: the version check ends the run.
    QTRY_VERIFY(run.runEnd.ended());

    const QString listing = QFileInfo(downloads.filePath(QStringLiteral("download.txt"))).absoluteFilePath();
    // On failure, prints the saved listing so the page format can be seen.
    QVERIFY2(readFile(listing).contains("KELVANTIR_Changelist.txt</a>"), readFile(listing).constData());
    QCOMPARE(run.access.listingPath(), listing);
    // In the python row this still points at nginx: the changelist URL is built from the base URL,
    // not from the listing's URL.
    QCOMPARE(run.access.urlEdit()->text(), testBaseUrl() + kelvantirChangelist);
    QCOMPARE(run.access.fileNameEdit()->text(), kelvantirChangelist);
    QCOMPARE(readFile(downloads.filePath(kelvantirChangelist)), changelist);
    // The changelist text is 25 bytes, so the status must begin "Downloaded 25 bytes to
    // KELVANTIR_Changelist.txt" and a new line.
    QVERIFY2(
        run.access.statusLabel()->text().startsWith(
            QStringLiteral("Downloaded %1 bytes to %2\n").arg(changelist.size()).arg(kelvantirChangelist)),
        qPrintable(run.access.statusLabel()->text()));
}

// With the bare name of a run without a product, both products' links match;
// only the first starts a transfer.
void ListingScanTest::secondMatchingLineStartsNothing()
{
    // Records each request head; its 404 is what ends the run here.
    NotFoundServer server;
    QVERIFY(server.listenOn(testPort()));
    const QString listing = downloads.filePath(QStringLiteral("download.txt"));
    QVERIFY(writeFile(listing,
                      "<html><body><pre>\n"
                      "<a href=\"BrindleQuarry_Changelist.txt\">BrindleQuarry_Changelist.txt</a>\n"
                      "<a href=\"KELVANTIR_Changelist.txt\">KELVANTIR_Changelist.txt</a>\n"
                      "</pre></body></html>\n"));

    TestRun run;
    run.access.directoryEdit()->setText(downloads.path());
    // Collects debug output so the test can check that the second match did not try to start
    // another transfer.
    DebugCapture debug;
    // No detectFirstProduct call here, so the scan looks for the reset name "Changelist.txt",
    // which both lines match.
    run.access.scanListing(listing);
    QVERIFY(run.access.reply());
    QCOMPARE(run.access.urlEdit()->text(), testBaseUrl() + QStringLiteral("Changelist.txt"));
    QVERIFY2(!debug.messages().join('\n').contains(QStringLiteral("already running")),
             qPrintable(debug.messages().join('\n')));
    QTRY_VERIFY(run.runEnd.ended()); // the 404 ends it
    const QList<QByteArray> requestHeads = server.requestHeads();
    // A single request proves that only the first matching line started a transfer.
    QCOMPARE(requestHeads.size(), 1);
    QVERIFY2(requestHeads.first().startsWith("GET /files/Changelist.txt HTTP/1.1\r\n"),
             requestHeads.first().constData());
}

void ListingScanTest::unusableListingEndsRun_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    // clang-format off
    QTest::newRow("missing") << false << QByteArray();
    QTest::newRow("empty") << true << QByteArray();
    // Holds only lines that must not match: a link by href alone, the other product's changelist,
    // and a link split over two lines.
    QTest::newRow("no matching line")
        << true
        << QByteArray("<a href=\"KELVANTIR_Changelist.txt\">changes</a>\n"
                      "<a href=\"x\">BrindleQuarry_Changelist.txt</a>\n"
                      "<a href=\"x\">KELVANTIR_Changelist\n"
                      ".txt</a>");
    // clang-format on
}

void ListingScanTest::unusableListingEndsRun()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    const QString listing = downloads.filePath(QStringLiteral("download.txt"));
    if (exists)
        QVERIFY(writeFile(listing, content));

    TestRun run;
    detectFirstProduct();
    run.access.scanListing(listing);
    // Checked without QTRY: an unusable listing ends the run inside scanListing, with no request
    // made. The URL field stays at the bare base and the listing path is still recorded.
    QVERIFY(run.runEnd.ended());
    QVERIFY(!run.access.reply());
    QCOMPARE(run.access.urlEdit()->text(), testBaseUrl());
    QCOMPARE(run.access.listingPath(), listing);
}

QTEST_MAIN(ListingScanTest)
#include "test_listing_scan.moc"
