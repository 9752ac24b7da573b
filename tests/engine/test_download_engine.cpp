/*
 * Tests the download engine through a test run's access object, against an nginx server serving a
 * temporary directory or a scripted HTTP server whose handler writes each answer. A download is
 * started with a URL, a saved name and a target directory; an empty name saves a listing as
 * download.txt. The saved name alone decides what the finished file is handed to. Tests cover
 * failed, oversized, stalled and redirected transfers, the overwrite question and duplicate
 * starts. Each must end with the run ended, the status label text checked, and no partial file
 * left behind. Pure rules such as nextRedirect and savedFileKind are checked directly from data
 * tables.
 */
#include "app/run_end.h"
#include "rules/transfer_rules.h"
#include "test_helpers.h"
#include "test_servers.h"
#include "update_test_access.h"
#include "rules/update_names.h"

#include <QMessageBox>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

// The download engine: where a download is saved, how a transfer ends, and
// that every way it can stop ends the run.
class DownloadEngineTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void listingSavedAsDownloadTxt();
    void failedTransferDeletesFileAndEndsRun_data();
    void failedTransferDeletesFileAndEndsRun();
    void failedInstallerTransferIsShownToUser_data();
    void failedInstallerTransferIsShownToUser();
    void relativeRedirectChainSavedIntoSameFile();
    void redirectLimit_data();
    void redirectLimit();
    void redirectToOtherSchemeRefused();
    void redirectStep_data();
    void redirectStep();
    void savedFileKindByName_data();
    void savedFileKindByName();
    void installerRequest_data();
    void installerRequest();
    void oversizedBodyFails_data();
    void oversizedBodyFails();
    void existingArchiveAsksBeforeOverwrite_data();
    void existingArchiveAsksBeforeOverwrite();
    void upperCaseZipOverwrittenWithoutQuestion();
    void unopenableOutputFileMakesNoRequest();
    void writeFailureDeletesFileAndIsNotDispatched();
    void stalledTransferFails();
    void secondStartWhileRunningIsRefused();
    void cancelWithoutTransferEndsRun();

private:
    QTemporaryDir downloads;
};

// Registers SavedFileKind so it can be a QTest data column.
Q_DECLARE_METATYPE(SavedFileKind)

namespace {

// Status and box texts show paths with the platform's separators, so expected texts are built the
// same way.
QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Redirects hop by hop: /hop/N answers with a relative Location to the next
// hop until /hop/<total>, which serves the body.
ScriptedHttpServer::Handler redirectChain(int total, const QByteArray &body)
{
    return [total, body](QTcpSocket *socket, const QByteArray &head) {
        // The request path is the second space-separated word of the request line.
        const QByteArray path = head.split(' ').value(1);
        const int hop = path.mid(path.lastIndexOf('/') + 1).toInt();
        if (hop < total)
            writeResponse(socket, "302 Found", QByteArray(),
                          "Location: " + QByteArray::number(hop + 1) + "\r\n");
        else
            writeResponse(socket, "200 OK", body);
    };
}

} // namespace

void DownloadEngineTest::init()
{
    // Tests overwrite UpdateNames fields, so they are reset before every test.
    resetUpdateNames();
    QVERIFY(downloads.isValid());
    // All tests share one downloads directory, emptied here so earlier files do not trigger the
    // overwrite question or skew file lists.
    QVERIFY(emptyDirectory(downloads.path()));
}

void DownloadEngineTest::listingSavedAsDownloadTxt()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("files")));
    QVERIFY(writeFile(root.filePath(QStringLiteral("files/KELVANTIR_Changelist.txt")), "3.2.1 [x]\n"));
    NginxServer server(root.path(), freePort());
    QVERIFY(server.start());

    TestRun run;
    // A listing with no matching link ends the run, so only the save is watched.
    UpdateNames::changelistName = QStringLiteral("Nothing_Changelist.txt");
    // An empty saved name makes the listing download, saved as download.txt.
    run.access.download(server.url(QStringLiteral("/files/")), QString(), downloads.path());
    QTRY_VERIFY(run.runEnd.ended());

    const QString saved = downloads.filePath(QStringLiteral("download.txt"));
    // nginx's directory listing for /files/ names the changelist as a link, so the saved body
    // holds its anchor text.
    QVERIFY2(readFile(saved).contains("KELVANTIR_Changelist.txt</a>"), readFile(saved).constData());
    QCOMPARE(run.access.listingPath(), QFileInfo(saved).absoluteFilePath());
    QCOMPARE(run.access.statusLabel()->text(),
             QStringLiteral("Downloaded %1 bytes to download.txt\nin\n%2")
                 .arg(QFileInfo(saved).size())
                 .arg(nativePath(QFileInfo(saved).absolutePath())));
}

void DownloadEngineTest::failedTransferDeletesFileAndEndsRun_data()
{
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<QString>("reasonPart");
    // clang-format off
    QTest::newRow("404 from nginx") << true << QStringLiteral("Not Found");
    // The server is never started, so the connection is refused.
    QTest::newRow("nothing listening") << false << QStringLiteral("refused");
    // clang-format on
}

void DownloadEngineTest::failedTransferDeletesFileAndEndsRun()
{
    QFETCH(bool, serverUp);
    QFETCH(QString, reasonPart);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("files")));
    NginxServer server(root.path(), freePort());
    if (serverUp)
        QVERIFY(server.start());

    TestRun run;
    run.access.download(server.url(QStringLiteral("/files/KELVANTIR_Changelist.txt")),
                        QStringLiteral("KELVANTIR_Changelist.txt"), downloads.path());
    // The output file already exists right after download returns, so it is created before any
    // data arrives; the failure must then remove it.
    QVERIFY(QFile::exists(downloads.filePath(QStringLiteral("KELVANTIR_Changelist.txt"))));
    QTRY_VERIFY(run.runEnd.ended());

    QVERIFY(!QFile::exists(downloads.filePath(QStringLiteral("KELVANTIR_Changelist.txt"))));
    const QString status = run.access.statusLabel()->text();
    QVERIFY2(status.startsWith(QStringLiteral("Download failed:\n")) && status.endsWith(QLatin1Char('.')),
             qPrintable(status));
    QVERIFY2(status.contains(reasonPart, Qt::CaseInsensitive), qPrintable(status));
    // After a failed transfer the download button is usable again and the window is hidden.
    QVERIFY(run.access.downloadButton()->isEnabled());
    QVERIFY(!run.window.isVisible());
}

void DownloadEngineTest::failedInstallerTransferIsShownToUser_data()
{
    QTest::addColumn<QByteArray>("answer"); // the status line, "cut" or "redirect to file"
    QTest::addColumn<QString>("sentence");  // the start of the box's text
    QTest::addColumn<QString>("named");     // what the text must also name, if anything
    QTest::addColumn<QString>("reason");    // in the details

    // Only the starts of the sentences are compared, so the rest of each box text may change.
    const QString notThere = QStringLiteral(
        "The update is not on the server. The vendor may not have finished");
    const QString serverError = QStringLiteral("The update server answered with an error (");
    const QString connection = QStringLiteral(
        "The update could not be downloaded. Please check your internet");
    // clang-format off
    QTest::newRow("not found") << QByteArray("404 Not Found") << notThere << QString() << QStringLiteral("Not Found");
    QTest::newRow("gone") << QByteArray("410 Gone") << notThere << QString() << QStringLiteral("Gone");
    QTest::newRow("server error") << QByteArray("500 Internal Server Error") << serverError << QStringLiteral("HTTP 500 Internal Server Error") << QStringLiteral("Internal Server Error");
    QTest::newRow("forbidden") << QByteArray("403 Forbidden") << serverError << QStringLiteral("HTTP 403 Forbidden") << QStringLiteral("Forbidden");
    QTest::newRow("markup in the reason phrase") << QByteArray("503 <b>Busy</b>") << serverError << QStringLiteral("HTTP 503 <b>Busy</b>") << QString();
    QTest::newRow("cut before the end") << QByteArray("cut") << connection << QString() << QString();
    QTest::newRow("refused redirect") << QByteArray("redirect to file") << serverError << QStringLiteral("a redirect") << QStringLiteral("Redirect to a non-HTTP address refused");
    // clang-format on
}

void DownloadEngineTest::failedInstallerTransferIsShownToUser()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, sentence);
    QFETCH(QString, named);
    QFETCH(QString, reason);

    // After Yes the user waits for the update: a failed download gets a word, not
    // silence, and the word fits what the server answered.
    ScriptedHttpServer server([answer](QTcpSocket *socket, const QByteArray &) {
        if (answer == "cut") {
            // Sends 11 of the 1000 announced bytes and closes, so the body is cut short.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly a part");
            socket->flush();
            socket->disconnectFromHost();
        } else if (answer == "redirect to file") {
            // A redirect to a file URL, which the engine must refuse.
            writeResponse(socket, "302 Found", QByteArray(), "Location: file:///etc/passwd\r\n");
        } else {
            writeResponse(socket, answer, "oops");
        }
    });
    QVERIFY(server.listenOn());

    TestRun run;
    // Setting the installer base name marks this download as the installer after the user's Yes,
    // which is what makes a failure show a box.
    run.access.setInstallerBaseName(QStringLiteral("P_Installer_Ver_2"));
    QString title;
    QString text;
    QString details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    // A cut is tried again three times, after 1, 3 and 9 s, before the box.
    const int tries = answer == "cut" ? 4 : 1;
    const int waitMs = answer == "cut" ? 30000 : 10000;
    whenModalShows(
        [&](QWidget *widget) {
            auto *box = static_cast<QMessageBox *>(widget);
            title = box->windowTitle();
            text = box->text();
            details = box->detailedText();
            icon = box->icon();
            format = box->textFormat();
            box->close();
        },
        waitMs);
    // The URL ends in .exe and the saved name in .zip; only the saved name matters to the engine.
    run.access.download(server.url(QStringLiteral("/files/P_Installer_Ver_2.exe")),
                        QStringLiteral("P_Installer_Ver_2.zip"), downloads.path());
    QTRY_VERIFY_WITH_TIMEOUT(run.runEnd.ended(), waitMs);
    QCOMPARE(server.requestCount(), tries);

    QCOMPARE(title, QStringLiteral("Error"));
    QCOMPARE(icon, QMessageBox::Warning);
    // Plain text shows a reason phrase with markup, such as "<b>Busy</b>", literally instead of
    // rendering it.
    QCOMPARE(format, Qt::PlainText);
    // What happened and what to do in plain words; which address failed and why under the details button.
    QVERIFY2(text.startsWith(sentence)
                 && text.contains(QStringLiteral("try again later"), Qt::CaseInsensitive),
             qPrintable(text));
    QVERIFY2(text.contains(named), qPrintable(text));
    // The visible text must not name the file; the URL and the server's reason appear only in the
    // details.
    QVERIFY2(!text.contains(QStringLiteral("P_Installer_Ver_2")), qPrintable(text));
    QVERIFY2(details.contains(server.url(QStringLiteral("/files/P_Installer_Ver_2.exe")))
                 && details.contains(reason),
             qPrintable(details));
    // No partial archive stays behind after the box.
    QVERIFY(!QFile::exists(downloads.filePath(QStringLiteral("P_Installer_Ver_2.zip"))));
}

void DownloadEngineTest::relativeRedirectChainSavedIntoSameFile()
{
    ScriptedHttpServer server(redirectChain(3, "final body"));
    QVERIFY(server.listenOn());
    DebugCapture debug;

    TestRun run;
    // The saved name equals the changelist name, so the finished file goes to the version check.
    UpdateNames::changelistName = QStringLiteral("saved.txt");
    // A changelist name goes to the version check, which ends the run (no local changelist).
    run.access.download(server.url(QStringLiteral("/hop/0")), QStringLiteral("saved.txt"), downloads.path());
    QTRY_VERIFY(run.runEnd.ended());

    QCOMPARE(readFile(downloads.filePath(QStringLiteral("saved.txt"))), QByteArray("final body"));
    // Three redirects plus the final answer make four requests.
    QCOMPARE(server.requestCount(), 4);
    const QStringList hops = debug.messages().filter(QStringLiteral("/hop/"));
    QStringList expected;
    // Each followed hop, /hop/1 to /hop/3, is logged once as a quoted URL; /hop/0 was the
    // requested URL, not a redirect target.
    for (int hop = 1; hop <= 3; ++hop)
        expected << QLatin1Char('"') + server.url(QStringLiteral("/hop/%1").arg(hop)) + QLatin1Char('"');
    QCOMPARE(hops, expected);
    // All hops were written into the one saved file; no file per hop is left.
    QCOMPARE(QDir(downloads.path()).entryList(QDir::Files), QStringList{QStringLiteral("saved.txt")});
}

void DownloadEngineTest::redirectLimit_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<bool>("saved");
    // clang-format off
    QTest::newRow("20 hops followed") << 20 << true;
    QTest::newRow("21 hops refused") << 21 << false;
    // clang-format on
}

void DownloadEngineTest::redirectLimit()
{
    QFETCH(int, hops);
    QFETCH(bool, saved);
    ScriptedHttpServer server(redirectChain(hops, "end"));
    QVERIFY(server.listenOn());

    TestRun run;
    UpdateNames::changelistName = QStringLiteral("saved.txt");
    run.access.download(server.url(QStringLiteral("/hop/0")), QStringLiteral("saved.txt"), downloads.path());
    QTRY_VERIFY(run.runEnd.ended());

    QCOMPARE(QFile::exists(downloads.filePath(QStringLiteral("saved.txt"))), saved);
    // 20 hops take 21 requests and are saved; with 21 hops the 21st redirect answer is refused, so
    // requests stop at 21 as well.
    QCOMPARE(server.requestCount(), qMin(hops, 20) + 1);
    if (!saved)
        QCOMPARE(run.access.statusLabel()->text(),
                 QStringLiteral("Download failed:\nToo many redirects (more than 20)."));
}

void DownloadEngineTest::redirectToOtherSchemeRefused()
{
    QTemporaryDir secrets;
    QVERIFY(writeFile(secrets.filePath(QStringLiteral("secret.txt")), "local secret"));
    // The redirect points at a real local file, so following it would read the file's content into
    // download.txt.
    const QByteArray target = QUrl::fromLocalFile(secrets.filePath(QStringLiteral("secret.txt"))).toEncoded();
    ScriptedHttpServer server([target](QTcpSocket *socket, const QByteArray &) {
        writeResponse(socket, "302 Found", QByteArray(), "Location: " + target + "\r\n");
    });
    QVERIFY(server.listenOn());

    TestRun run;
    run.access.download(server.url(QStringLiteral("/files/")), QString(), downloads.path());
    QTRY_VERIFY(run.runEnd.ended());

    QVERIFY(!QFile::exists(downloads.filePath(QStringLiteral("download.txt"))));
    QCOMPARE(run.access.statusLabel()->text(),
             QStringLiteral("Download failed:\nRedirect to a non-HTTP address refused."));
    // The refused redirect never reaches the listing scan.
    QVERIFY(run.access.listingPath().isEmpty());
}

void DownloadEngineTest::redirectStep_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("next"); // empty: refused
    // clang-format off
    QTest::newRow("http to http") << "http://a/files/" << "http://b/files/" << "http://b/files/";
    QTest::newRow("http to https") << "http://a/files/" << "https://a/files/" << "https://a/files/";
    QTest::newRow("https to https") << "https://a/files/" << "https://b/x" << "https://b/x";
    // A relative target resolves against the requested URL's directory.
    QTest::newRow("https, relative") << "https://a/files/" << "x.txt" << "https://a/files/x.txt";
    // A scheme-relative target takes the requested https scheme.
    QTest::newRow("https, scheme-relative") << "https://a/files/" << "//b/x" << "https://b/x";
    QTest::newRow("https to http") << "https://a/files/" << "http://a/files/" << QString();
    // The https-to-http refusal does not depend on the case of the scheme.
    QTest::newRow("https to http, upper case") << "HTTPS://a/files/" << "HTTP://a/files/" << QString();
    QTest::newRow("to a local file") << "http://a/files/" << "file:///etc/passwd" << QString();
    // clang-format on
}

void DownloadEngineTest::redirectStep()
{
    QFETCH(QString, requested);
    QFETCH(QString, target);
    QFETCH(QString, next);
    const RedirectStep step = nextRedirect(QUrl(requested), QUrl(target), 0);
    // A refusal text is set exactly when no next URL is expected.
    QCOMPARE(step.refusal.isEmpty(), !next.isEmpty());
    if (!next.isEmpty())
        QCOMPARE(step.url.toString(), next);
}

// The dispatch at the end of a download goes by the saved name alone.
void DownloadEngineTest::savedFileKindByName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<SavedFileKind>("kind");
    // clang-format off
    QTest::newRow("listing") << "download.txt" << SavedFileKind::Listing;
    QTest::newRow("changelist") << "KELVANTIR_Changelist.txt" << SavedFileKind::Changelist;
    // Only the exact changelist name given as second argument is a changelist; another product's
    // changelist falls through to installer.
    QTest::newRow("other product's changelist") << "BrindleQuarry_Changelist.txt" << SavedFileKind::Installer;
    QTest::newRow("installer") << "KELVANTIR_Installer_Ver_3.2.1.zip" << SavedFileKind::Installer;
    QTest::newRow("signature") << "KELVANTIR_Installer_Ver_3.2.1.zip.minisig" << SavedFileKind::Signature;
    QTest::newRow("version ending like a signature")
        << "KELVANTIR_Installer_Ver_3.2.1.zip.minisig.zip" << SavedFileKind::Installer;
    // clang-format on
}

void DownloadEngineTest::savedFileKindByName()
{
    QFETCH(QString, fileName);
    QFETCH(SavedFileKind, kind);
    QCOMPARE(savedFileKind(fileName, QStringLiteral("KELVANTIR_Changelist.txt")), kind);
}

// Only the installer's download, once the user has agreed, shows progress.
void DownloadEngineTest::installerRequest_data()
{
    QTest::addColumn<SavedFileKind>("kind");
    QTest::addColumn<QString>("installerBaseName");
    QTest::addColumn<bool>("installer");
    const QString base = QStringLiteral("KELVANTIR_Installer_Ver_3.2.1");
    // clang-format off
    QTest::newRow("installer after Yes") << SavedFileKind::Installer << base << true;
    QTest::newRow("its signature") << SavedFileKind::Signature << base << false;
    QTest::newRow("listing") << SavedFileKind::Listing << QString() << false;
    QTest::newRow("changelist") << SavedFileKind::Changelist << QString() << false;
    // An installer kind counts only once a base name is set; before the user's Yes it is empty.
    QTest::newRow("other file before Yes") << SavedFileKind::Installer << QString() << false;
    // clang-format on
}

void DownloadEngineTest::installerRequest()
{
    QFETCH(SavedFileKind, kind);
    QFETCH(QString, installerBaseName);
    QFETCH(bool, installer);
    QCOMPARE(isInstallerRequest(kind, installerBaseName), installer);
}

void DownloadEngineTest::oversizedBodyFails_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<bool>("announced"); // Content-Length sent, else the body ends with the connection
    QTest::addColumn<bool>("saved");
    // Caps seen here: 16 MiB for the listing and 1 MiB for the changelist, both inclusive; the
    // installer row at 17 MiB has no cap.
    const qint64 mib = 1024 * 1024;
    // clang-format off
    QTest::newRow("listing at its cap") << "download.txt" << 16 * mib << true << true;
    QTest::newRow("listing announced over its cap") << "download.txt" << 16 * mib + 1 << true << false;
    // Without Content-Length the body ends when the connection closes, so the cap must be enforced
    // while data arrives, not only from the header.
    QTest::newRow("listing over its cap, unannounced") << "download.txt" << 16 * mib + 1 << false << false;
    QTest::newRow("changelist at its cap") << "KELVANTIR_Changelist.txt" << mib << false << true;
    QTest::newRow("changelist over its cap") << "KELVANTIR_Changelist.txt" << mib + 1 << true << false;
    QTest::newRow("installer, no cap") << "KELVANTIR_Installer_Ver_3.2.1.zip" << 17 * mib << false << true;
    // clang-format on
}

void DownloadEngineTest::oversizedBodyFails()
{
    QFETCH(QString, fileName);
    QFETCH(qint64, bodySize);
    QFETCH(bool, announced);
    QFETCH(bool, saved);
    // A listing line no scan matches, repeated, so a saved listing ends the run quietly.
    const QByteArray body = QByteArray("x\n").repeated(int(bodySize / 2))
        + QByteArray(int(bodySize % 2), 'y');
    // body is captured by reference; it outlives the server, which is destroyed at the end of this
    // function.
    ScriptedHttpServer server([&body, announced](QTcpSocket *socket, const QByteArray &) {
        if (announced) {
            writeResponse(socket, "200 OK", body);
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        socket->write(body);
        socket->disconnectFromHost();
    });
    QVERIFY(server.listenOn());

    TestRun run;
    UpdateNames::changelistName = QStringLiteral("KELVANTIR_Changelist.txt");
    // productExe is set for the unpack step that a saved installer goes on to.
    UpdateNames::productExe = QStringLiteral("KELVANTIR.exe");
    // A saved installer goes on to the unpack, which fails on these bytes with a box.
    if (fileName.endsWith(QLatin1String(".zip")))
        whenModalShows([](QWidget *box) { box->close(); }, 30000);
    run.access.download(server.url(QStringLiteral("/files/x")), fileName, downloads.path());
    const QString path = downloads.filePath(fileName);
    QTRY_VERIFY_WITH_TIMEOUT(run.runEnd.ended(), 30000);
    const QString status = run.access.statusLabel()->text();
    if (saved) {
        QVERIFY2(status.startsWith(QStringLiteral("Downloaded %1 bytes").arg(bodySize)), qPrintable(status));
    } else {
        // A refused body names the saved file in the status and leaves no file behind.
        QVERIFY2(status.contains(QStringLiteral("%1 is larger than").arg(fileName)), qPrintable(status));
        QVERIFY(!QFile::exists(path));
        QVERIFY(run.runEnd.ended());
    }
}

void DownloadEngineTest::existingArchiveAsksBeforeOverwrite_data()
{
    QTest::addColumn<QString>("answer");
    // clang-format off
    QTest::newRow("No keeps the archive") << QStringLiteral("No");
    QTest::newRow("Yes replaces it") << QStringLiteral("Yes");
    // clang-format on
}

void DownloadEngineTest::existingArchiveAsksBeforeOverwrite()
{
    QFETCH(QString, answer);
    const QString archive = downloads.filePath(QStringLiteral("P_Installer_Ver_2.zip"));
    QVERIFY(writeFile(archive, "old archive"));
    ScriptedHttpServer server([](QTcpSocket *socket, const QByteArray &) {
        // Held open: the test looks at the state while the new transfer runs.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nnew");
    });
    QVERIFY(server.listenOn());

    TestRun run;
    QString question;
    QString title;
    whenModalShows([&](QWidget *box) {
        title = box->windowTitle();
        question = static_cast<QMessageBox *>(box)->text();
        // Each row answers the box with the row's button, No or Yes.
        clickButton(box, answer);
    });
    run.access.download(server.url(QStringLiteral("/files/P_Installer_Ver_2.exe")),
                        QStringLiteral("P_Installer_Ver_2.zip"), downloads.path());

    QCOMPARE(title, QStringLiteral("Overwrite Existing File"));
    QCOMPARE(question,
             QStringLiteral("There already exists a file called %1.Overwrite?")
                 .arg(QDir::cleanPath(downloads.path()) + QStringLiteral("/P_Installer_Ver_2.zip")));
    if (answer == QLatin1String("No")) {
        QVERIFY(run.runEnd.ended());
        QCOMPARE(readFile(archive), QByteArray("old archive"));
        // No keeps the old archive and ends the run before any request is made.
        QCOMPARE(server.requestCount(), 0);
    } else {
        // With Yes the bytes received so far are already in the file while the transfer is still
        // open, and the run goes on.
        QTRY_COMPARE(readFile(archive), QByteArray("new"));
        QVERIFY(!run.runEnd.ended());
        QCOMPARE(server.requestCount(), 1);
    }
}

void DownloadEngineTest::upperCaseZipOverwrittenWithoutQuestion()
{
    // The extension is upper case, so the overwrite question must not be asked.
    const QString archive = downloads.filePath(QStringLiteral("P_Installer_Ver_2.ZIP"));
    QVERIFY(writeFile(archive, "old archive"));
    ScriptedHttpServer server([](QTcpSocket *socket, const QByteArray &) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nnew");
    });
    QVERIFY(server.listenOn());

    TestRun run;
    bool asked = false;
    whenModalShows(
        [&](QWidget *box) {
            asked = true;
            box->close();
        },
        500);
    run.access.download(server.url(QStringLiteral("/x.exe")), QStringLiteral("P_Installer_Ver_2.ZIP"),
                        downloads.path());
    QTRY_COMPARE(readFile(archive), QByteArray("new"));
    QTest::qWait(600);
    QVERIFY(!asked);
}

void DownloadEngineTest::unopenableOutputFileMakesNoRequest()
{
    // A directory where the file should go cannot be opened for writing, even by root.
    QVERIFY(QDir(downloads.path()).mkdir(QStringLiteral("download.txt")));
    ScriptedHttpServer server(
        [](QTcpSocket *socket, const QByteArray &) { writeResponse(socket, "200 OK", "x"); });
    QVERIFY(server.listenOn());

    TestRun run;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModalShows([&](QWidget *box) {
        title = box->windowTitle();
        text = static_cast<QMessageBox *>(box)->text();
        icon = static_cast<QMessageBox *>(box)->icon();
        box->close();
    });
    run.access.download(server.url(QStringLiteral("/files/")), QString(), downloads.path());

    QCOMPARE(title, QStringLiteral("Error"));
    // The window's own box about its fields keeps the information icon it always had.
    QCOMPARE(icon, QMessageBox::Information);
    QVERIFY2(text.startsWith(
                 QStringLiteral("Unable to save the file %1: ")
                     .arg(nativePath(QDir::cleanPath(downloads.path()) + QStringLiteral("/download.txt")))),
             qPrintable(text));
    QVERIFY(run.runEnd.ended());
    // No reply object exists, because the request was never sent.
    QVERIFY(!run.access.reply());
    QVERIFY(run.access.downloadButton()->isEnabled());
    // Waits briefly so a request sent late would still be counted.
    QTest::qWait(200);
    QCOMPARE(server.requestCount(), 0);
}

void DownloadEngineTest::writeFailureDeletesFileAndIsNotDispatched()
{
    // A file-size limit makes writes past 64 KiB fail the way a full disk does.
    const QByteArray body(1024 * 1024, 'x');
    ScriptedHttpServer server(
        [body](QTcpSocket *socket, const QByteArray &) { writeResponse(socket, "200 OK", body); });
    QVERIFY(server.listenOn());
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // SIGXFSZ is ignored so a write past the limit fails with an error instead of killing the test
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);

    TestRun run;
    run.access.download(server.url(QStringLiteral("/files/")), QString(), downloads.path());
    // qWaitFor instead of QTRY_VERIFY, so the limit and handler below are restored before any
    // check can return early.
    const bool ended = QTest::qWaitFor([&] { return run.runEnd.ended(); }, 10000);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(ended);
    QVERIFY(!QFile::exists(downloads.filePath(QStringLiteral("download.txt"))));
    QVERIFY(run.access.listingPath().isEmpty()); // never handed to the listing scan
    const QString status = run.access.statusLabel()->text();
    // The write error ends the run as a failed download with an "Unable to write" reason.
    QVERIFY2(status.startsWith(QStringLiteral("Download failed:\nUnable to write ")), qPrintable(status));
}

void DownloadEngineTest::stalledTransferFails()
{
    ScriptedHttpServer server([](QTcpSocket *socket, const QByteArray &) {
        // 10 of the 1000 announced bytes, then silence, so only the no-data timeout can end the
        // transfer.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npart of it");
    });
    QVERIFY(server.listenOn());

    TestRun run;
    run.access.download(server.url(QStringLiteral("/files/")), QString(), downloads.path());
    QTRY_VERIFY_WITH_TIMEOUT(run.runEnd.ended(), 10000);

    QVERIFY(!QFile::exists(downloads.filePath(QStringLiteral("download.txt"))));
    QCOMPARE(run.access.statusLabel()->text(),
             QStringLiteral("Download failed:\nNo data received for 1.5 seconds."));
    QVERIFY(run.access.listingPath().isEmpty());
}

void DownloadEngineTest::secondStartWhileRunningIsRefused()
{
    ScriptedHttpServer server([](QTcpSocket *socket, const QByteArray &head) {
        // The first answer announces 8 bytes but sends 5 and stays open, keeping the first
        // transfer running.
        if (head.startsWith("GET /first"))
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nfirst");
        else
            writeResponse(socket, "200 OK", "second");
    });
    QVERIFY(server.listenOn());

    TestRun run;
    UpdateNames::changelistName = QStringLiteral("first.txt");
    run.access.download(server.url(QStringLiteral("/first")), QStringLiteral("first.txt"), downloads.path());
    QNetworkReply *running = run.access.reply();
    QVERIFY(running);
    DebugCapture debug;
    run.access.download(server.url(QStringLiteral("/second")), QStringLiteral("second.txt"),
                        downloads.path());

    // The second start is refused without replacing the running reply or creating its output file,
    // and is logged once.
    QCOMPARE(run.access.reply(), running);
    QVERIFY(!QFile::exists(downloads.filePath(QStringLiteral("second.txt"))));
    QCOMPARE(debug.messages().filter(QStringLiteral("already running")).size(), 1);
    // The first transfer's partial bytes are in its file, and the second URL was never requested.
    QTRY_COMPARE(readFile(downloads.filePath(QStringLiteral("first.txt"))), QByteArray("first"));
    QCOMPARE(server.requestCount(), 1);
}

void DownloadEngineTest::cancelWithoutTransferEndsRun()
{
    TestRun run;
    // Canceling with no transfer running still ends the run and sets the canceled status.
    run.access.cancelDownload();
    QVERIFY(run.runEnd.ended());
    QCOMPARE(run.access.statusLabel()->text(), QStringLiteral("Download canceled."));
}

QTEST_MAIN(DownloadEngineTest)
#include "test_download_engine.moc"
