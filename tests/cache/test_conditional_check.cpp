#include "cache/check_cache.h"
#include "test_helpers.h"
#include "test_servers.h"
#include "rules/update_names.h"
#include "update_test_access.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// Whole checks in process against nginx serving a static index page: what
// each request carried, what the server answered and what the run went on
// with.
class ConditionalCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void repeatCheckRevalidates_data();
    void repeatCheckRevalidates();
    void changedFileReplacesTheKeptOne();
    void bodyFailingItsChecksIsNotKept_data();
    void bodyFailingItsChecksIsNotKept();
    void notModifiedWithoutKeptCopyFails();

private:
    struct Request
    {
        QString path;
        int status;
        QString ifNoneMatch;
    };
    // Serves root with a log of each request's path, status and If-None-Match.
    std::unique_ptr<NginxServer> startServer(const QString &serverExtra = QString());
    // The requests logged since the last call.
    QList<Request> requests();
    // One check against the test port's /files/; returns the saved listing's and changelist's bytes.
    // promptAnswer is the button the update prompt gets; none: no dialog may come up.
    QPair<QByteArray, QByteArray> check(const QString &promptAnswer = QString());
    void writeServed(const QString &name, const QByteArray &bytes);

    QTemporaryDir root;
    std::unique_ptr<QTemporaryDir> cacheHome;
    std::unique_ptr<QTemporaryDir> downloads;
    int seenRequests = 0;
};

namespace {

const QString changelistName = QStringLiteral("KELVANTIR_Changelist.txt");
const QByteArray installedChangelist = "3.1.0 [installed]\n- notes\n";

QByteArray indexPage(int releases)
{
    QByteArray page = "<html><body>\n<a href=\"KELVANTIR_Changelist.txt\">KELVANTIR_Changelist.txt</a>\n";
    for (int i = 0; i < releases; ++i)
        page += "<a href=\"KELVANTIR_Installer_Ver_3." + QByteArray::number(i) + ".0.exe\">x</a>\n";
    return page + "</body></html>\n";
}

QString localChangelistPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/changelist.txt");
}

} // namespace

void ConditionalCheckTest::initTestCase()
{
    QVERIFY(root.isValid());
    // No update on offer: the check ends after the version check, with no prompt.
    QVERIFY(writeFile(localChangelistPath(), installedChangelist));
}

void ConditionalCheckTest::cleanupTestCase()
{
    QFile::remove(localChangelistPath());
}

void ConditionalCheckTest::init()
{
    resetUpdateNames();
    cacheHome = std::make_unique<QTemporaryDir>();
    downloads = std::make_unique<QTemporaryDir>();
    QVERIFY(cacheHome->isValid() && downloads->isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome->path()));
    QDir(root.path()).removeRecursively();
    seenRequests = 0;
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("files"))));
    writeServed(QStringLiteral("index.html"), indexPage(3));
    writeServed(changelistName, installedChangelist);
}

void ConditionalCheckTest::writeServed(const QString &name, const QByteArray &bytes)
{
    QVERIFY(writeFile(root.filePath(QStringLiteral("files/") + name), bytes));
}

std::unique_ptr<NginxServer> ConditionalCheckTest::startServer(const QString &serverExtra)
{
    auto server = std::make_unique<NginxServer>(
        root.path(), testPort(),
        QStringLiteral("access_log %1 checks;\n").arg(root.filePath(QStringLiteral("access.log")))
            + serverExtra,
        QStringLiteral("log_format checks '$uri $status \"$http_if_none_match\"';\n"));
    if (!server->start())
        return nullptr;
    return server;
}

QList<ConditionalCheckTest::Request> ConditionalCheckTest::requests()
{
    QList<Request> found;
    for (const QByteArray &line : readFile(root.filePath(QStringLiteral("access.log"))).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 3)
            found.append({QString::fromUtf8(fields[0]), fields[1].toInt(),
                          QString::fromUtf8(line.mid(fields[0].size() + fields[1].size() + 2)).remove('"')});
    }
    // nginx keeps the file open: the lines seen before are skipped, not removed.
    found = found.mid(seenRequests);
    seenRequests += found.size();
    return found;
}

QPair<QByteArray, QByteArray> ConditionalCheckTest::check(const QString &promptAnswer)
{
    emptyDirectory(downloads->path());
    TestRun run;
    UpdateNames::changelistName = changelistName;
    UpdateNames::installerStem = QStringLiteral("KELVANTIR_Installer_Ver_");
    std::unique_ptr<UnexpectedModalGuard> guard;
    if (promptAnswer.isEmpty())
        guard = std::make_unique<UnexpectedModalGuard>();
    else
        whenModalShows([promptAnswer](QWidget *prompt) { clickButton(prompt, promptAnswer); });
    run.access.download(QStringLiteral("http://127.0.0.1:%1/files/").arg(testPort()),
                        QStringLiteral("download.txt"), downloads->path());
    if (!QTest::qWaitFor([&run] { return run.runEnd.ended(); }, 10000))
        qWarning("the check did not end");
    if (guard && guard->seen())
        qWarning("a dialog came up");
    return {readFile(downloads->filePath(QStringLiteral("download.txt"))),
            readFile(downloads->filePath(changelistName))};
}

void ConditionalCheckTest::repeatCheckRevalidates_data()
{
    QTest::addColumn<QString>("serverExtra");
    // clang-format off
    QTest::newRow("direct") << QString();
    QTest::newRow("listing redirected") << "location = /files/ { return 302 /files/index.html; }";
    // clang-format on
}

void ConditionalCheckTest::repeatCheckRevalidates()
{
    QFETCH(QString, serverExtra);
    auto server = startServer(serverExtra);
    QVERIFY(server);
    const QByteArray listing = indexPage(3);
    const QStringList paths{"/files/index.html", "/files/" + changelistName};

    QCOMPARE(check(), qMakePair(listing, installedChangelist));
    QList<Request> first = requests();
    const int hops = serverExtra.isEmpty() ? 0 : 1;
    QCOMPARE(first.size(), 2 + hops);
    // A redirect's hop has no body to keep, so it is never asked with validators.
    if (hops)
        QCOMPARE(first.takeFirst().status, 302);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(first[i].path, paths[i]);
        QCOMPARE(first[i].status, 200);
        QCOMPARE(first[i].ifNoneMatch, QStringLiteral("-"));
    }

    // The run goes on with the kept bodies as if they had come again.
    QCOMPARE(check(), qMakePair(listing, installedChangelist));
    QList<Request> repeat = requests();
    QCOMPARE(repeat.size(), 2 + hops);
    if (hops) {
        const Request hop = repeat.takeFirst();
        QCOMPARE(hop.status, 302);
        QCOMPARE(hop.ifNoneMatch, QStringLiteral("-"));
    }
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(repeat[i].path, paths[i]);
        QCOMPARE(repeat[i].status, 304);
        // nginx logs the ETag's quotes as \x22.
        QVERIFY2(repeat[i].ifNoneMatch.startsWith(QLatin1String("\\x22")), qPrintable(repeat[i].ifNoneMatch));
    }
}

void ConditionalCheckTest::changedFileReplacesTheKeptOne()
{
    auto server = startServer();
    QVERIFY(server);
    check();
    requests();
    // A new release: both files change (nginx's ETag: time and size).
    const QByteArray newer = "3.2.0 [new]\n- more\n";
    writeServed(QStringLiteral("index.html"), indexPage(4));
    writeServed(changelistName, newer);
    for (const int status : {200, 304}) {
        // What came last is what the next check asks about.
        QCOMPARE(check(QStringLiteral("No")), qMakePair(indexPage(4), newer));
        const QList<Request> answers = requests();
        QCOMPARE(answers.size(), 2);
        QCOMPARE(answers[0].status, status);
        QCOMPARE(answers[1].status, status);
    }
}

void ConditionalCheckTest::bodyFailingItsChecksIsNotKept_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QByteArray>("changelist");
    QTest::addColumn<int>("requestsPerCheck");
    // clang-format off
    QTest::newRow("listing without the changelist link") << QByteArray("<html>nothing here</html>\n") << installedChangelist << 1;
    QTest::newRow("changelist not starting with a digit") << indexPage(1) << QByteArray("<html>moved</html>\n") << 2;
    QTest::newRow("changelist with an unsafe version") << indexPage(1) << QByteArray("1/../x [new]\n") << 2;
    // clang-format on
}

void ConditionalCheckTest::bodyFailingItsChecksIsNotKept()
{
    QFETCH(QByteArray, listing);
    QFETCH(QByteArray, changelist);
    QFETCH(int, requestsPerCheck);
    writeServed(QStringLiteral("index.html"), listing);
    writeServed(changelistName, changelist);
    auto server = startServer();
    QVERIFY(server);
    check();
    requests();
    check();
    const QList<Request> repeat = requests();
    QCOMPARE(repeat.size(), requestsPerCheck);
    // Nothing of a check whose changelist failed is kept, not even its
    // listing: each went again in full.
    for (const Request &request : repeat) {
        QCOMPARE(request.status, 200);
        QCOMPARE(request.ifNoneMatch, QStringLiteral("-"));
    }
}

void ConditionalCheckTest::notModifiedWithoutKeptCopyFails()
{
    // A server answering 304 to a request that asked nothing of the kind.
    ScriptedHttpServer server([](QTcpSocket *socket, const QByteArray &) {
        writeResponse(socket, "304 Not Modified", QByteArray(), "ETag: \"1\"\r\n");
    });
    QVERIFY(server.listenOn(freePort()));
    DebugCapture capture;
    TestRun run;
    UpdateNames::changelistName = changelistName;
    run.access.download(server.url(QStringLiteral("/files/")), QStringLiteral("download.txt"),
                        downloads->path());
    QTRY_VERIFY(run.runEnd.ended());
    QCOMPARE(server.requestCount(), 1);
    QVERIFY(!QFile::exists(downloads->filePath(QStringLiteral("download.txt"))));
    QVERIFY2(capture.messages().join('\n').contains(QLatin1String("unchanged, but no copy of it is kept")),
             qPrintable(capture.messages().join('\n')));
    QVERIFY(!CheckCache::load(SavedFileKind::Listing, QUrl(server.url(QStringLiteral("/files/")))));
}

QTEST_MAIN(ConditionalCheckTest)
#include "test_conditional_check.moc"
