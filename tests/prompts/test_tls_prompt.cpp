#include "app/build_config.h"
#include "download/ssl_error_text.h"
#include "rules/block_index.h"
#include "test_helpers.h"
#include "test_servers.h"
#include "update_test_access.h"
#include "rules/update_names.h"

#include <QBuffer>
#include <QMessageBox>
#include <QProcess>
#include <QSslError>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

// The "SSL Errors" box, met after a plain address redirects to an HTTPS
// server whose certificate is self-signed: the files directory, and the
// block index or the archive of an update from blocks.
class TlsPromptTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void boxListsErrorsAndAnswerDecides_data();
    void boxListsErrorsAndAnswerDecides();
    void blockFetchRequestIgnoresItsOwnErrors_data();
    void blockFetchRequestIgnoresItsOwnErrors();
    void errorMessage_data();
    void errorMessage();

private:
    QTemporaryDir root;
    QTemporaryDir config;
    QTemporaryDir downloads;
    std::unique_ptr<NginxServer> server;
    quint16 sslPort = 0;
    // The new archive of the updates from blocks: three blocks, of which a seed holds the first two.
    QByteArray archive;
};

namespace {

// Past both the idle limit and the total limit of the test builds.
const int afterTheLimitsMs = qMax(transferIdleLimitMs, transferRequestLimitMs) + 1000;

// What an "SSL Errors" box showed.
struct Box
{
    QString text;
    QMessageBox::StandardButtons buttons;
};

// Gives the box the answer: "click <button>", "keys <key> ..." typed where the
// focus is, or "close" (its title bar's close button).
void answer(QMessageBox *box, const QString &how)
{
    const QStringList words = how.split(QLatin1Char(' '));
    if (words.first() == QLatin1String("click")) {
        clickButton(box, words.at(1));
    } else if (words.first() == QLatin1String("keys")) {
        for (const QString &key : words.mid(1)) {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus && box->isAncestorOf(focus) ? focus : box,
                            Qt::Key(QKeySequence::fromString(key)[0]));
        }
    } else {
        box->close();
    }
}

// Answers every "SSL Errors" box the same way, waitMs after it showed, and
// closes any other box (the failed unpack of the stand-in archive). It stops
// answering when it goes out of scope, so no answer of one test reaches the next.
class BoxAnswerer
{
public:
    BoxAnswerer(const QString &how, int waitMs)
        : state(std::make_shared<State>())
    {
        state->how = how;
        state->waitMs = waitMs;
        watch(state);
    }
    ~BoxAnswerer() { state->active = false; }
    QList<Box> seen() const { return state->seen; }

private:
    struct State
    {
        QString how;
        int waitMs = 0;
        QList<Box> seen;
        bool active = true;
    };

    static void watch(std::shared_ptr<State> state)
    {
        whenModalShows(
            [state](QWidget *dialog) {
                if (!state->active)
                    return;
                auto *box = qobject_cast<QMessageBox *>(dialog);
                if (!box || box->windowTitle() != QLatin1String("SSL Errors")) {
                    dialog->close();
                    watch(state);
                    return;
                }
                state->seen << Box{box->text(), box->standardButtons()};
                QTimer::singleShot(state->waitMs, box, [state, box] {
                    if (!state->active)
                        return;
                    answer(box, state->how);
                    watch(state);
                });
            },
            30000);
    }

    std::shared_ptr<State> state;
};

QByteArray randomBytes(int size, unsigned seed)
{
    std::mt19937 generator(seed);
    QByteArray bytes(size, '\0');
    for (char &byte : bytes)
        byte = char(generator());
    return bytes;
}

} // namespace

void TlsPromptTest::initTestCase()
{
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("files")));
    QVERIFY(writeFile(root.filePath(QStringLiteral("files/KELVANTIR_Changelist.txt")), "3.2.1 [x]\n"));
    // The same archive twice: 3.2.1 has its archive on the encrypted port,
    // 3.2.2 its block index.
    archive = randomBytes(3 * int(minBlockSize), 1);
    QBuffer archiveBuffer(&archive);
    QVERIFY(archiveBuffer.open(QIODevice::ReadOnly));
    BlockIndex index;
    QCOMPARE(buildBlockIndex(archiveBuffer, minBlockSize, &index), QString());
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("blocks")));
    for (const QString &version : {QStringLiteral("3.2.1"), QStringLiteral("3.2.2")}) {
        const QString exe = root.filePath(
            QStringLiteral("blocks/KELVANTIR_Installer_Ver_%1.exe").arg(version));
        QVERIFY(writeFile(exe, archive));
        QVERIFY(writeFile(exe + QStringLiteral(".blocks"), serializeBlockIndex(index)));
    }

    const QString cert = config.filePath(QStringLiteral("cert.pem"));
    const QString key = config.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    QVERIFY(openssl.waitForFinished(60000));
    QVERIFY2(openssl.exitCode() == 0, openssl.readAll().constData());

    // One nginx, two ports: the plain one sends the files directory and two
    // files of the blocks directory over to the encrypted one, which serves them.
    sslPort = freePort();
    const QString toEncrypted
        = QStringLiteral("{ if ($scheme = http) { return 302 https://127.0.0.1:%1$request_uri; } }")
              .arg(sslPort);
    server = std::make_unique<NginxServer>(
        root.path(), freePort(),
        QStringLiteral("listen 127.0.0.1:%1 ssl;\n"
                       "ssl_certificate %2;\n"
                       "ssl_certificate_key %3;\n"
                       "location /files/ %4\n"
                       "location = /blocks/KELVANTIR_Installer_Ver_3.2.1.exe %4\n"
                       "location = /blocks/KELVANTIR_Installer_Ver_3.2.2.exe.blocks %4\n")
            .arg(sslPort)
            .arg(cert, key, toEncrypted));
    QVERIFY2(server->start(), qPrintable(server->errorLog()));
}

void TlsPromptTest::init()
{
    resetUpdateNames();
    // The saved listing then offers nothing, and the run ends after it.
    UpdateNames::changelistName = QStringLiteral("Nothing_Changelist.txt");
    QVERIFY(emptyDirectory(downloads.path()));
}

void TlsPromptTest::boxListsErrorsAndAnswerDecides_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("saved");

    // Only a deliberate Ignore goes on: Enter, Escape and closing the box abort.
    // clang-format off
    QTest::newRow("Ignore") << "click Ignore" << 0 << true;
    QTest::newRow("Ignore after the limits") << "click Ignore" << afterTheLimitsMs << true;
    QTest::newRow("Ignore from the keyboard") << "keys Tab Space" << 0 << true;
    QTest::newRow("Abort") << "click Abort" << 0 << false;
    QTest::newRow("Enter") << "keys Return" << 0 << false;
    QTest::newRow("Escape") << "keys Esc" << 0 << false;
    QTest::newRow("closed") << "close" << 0 << false;
    // clang-format on
}

void TlsPromptTest::boxListsErrorsAndAnswerDecides()
{
    QFETCH(QString, how);
    QFETCH(int, waitMs);
    QFETCH(bool, saved);

    Update window;
    UpdateTestAccess access(window);
    // Connected after the window's own slot, so this sees the list the box was built from.
    QList<QSslError> errors;
    connect(&access.network(), &QNetworkAccessManager::sslErrors, this,
            [&errors](QNetworkReply *, const QList<QSslError> &list) { errors = list; });
    BoxAnswerer boxes(how, waitMs);
    access.download(server->url(QStringLiteral("/files/")), QString(), downloads.path());
    QTRY_VERIFY_WITH_TIMEOUT(!access.reply(), 15000);

    QCOMPARE(boxes.seen().size(), 1);
    const Box box = boxes.seen().first();
    QCOMPARE(box.buttons, QMessageBox::Ignore | QMessageBox::Abort);
    QVERIFY(!errors.isEmpty());
    QStringList expected{QStringLiteral("One or more SSL errors has occurred:")};
    QList<QSslError::SslError> kinds;
    for (const QSslError &error : errors) {
        expected << error.errorString();
        kinds << error.error();
    }
    // Issued by itself, for "localhost" rather than the address asked for: at least two lines.
    QVERIFY(kinds.contains(QSslError::SelfSignedCertificate));
    QVERIFY(kinds.contains(QSslError::HostNameMismatch));
    QCOMPARE(box.text, expected.join('\n'));

    const QString listing = downloads.filePath(QStringLiteral("download.txt"));
    const QString status = access.statusLabel()->text();
    if (saved) {
        QVERIFY2(status.startsWith(QStringLiteral("Downloaded ")), qPrintable(status));
        QVERIFY(readFile(listing).contains("KELVANTIR_Changelist.txt</a>"));
    } else {
        QVERIFY2(status.startsWith(QStringLiteral("Download failed:\n")), qPrintable(status));
        QVERIFY(!QFile::exists(listing));
    }
}

// The block fetch's requests run on replies of their own, not the window's:
// Ignore reaches the one that met the certificate, and neither request gives
// up on a server that waits for the user's answer.
void TlsPromptTest::blockFetchRequestIgnoresItsOwnErrors_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("waitMs");

    // clang-format off
    QTest::newRow("archive range") << "3.2.1" << 0;
    QTest::newRow("archive range, after the limits") << "3.2.1" << afterTheLimitsMs;
    QTest::newRow("block index") << "3.2.2" << 0;
    QTest::newRow("block index, after the limits") << "3.2.2" << afterTheLimitsMs;
    // clang-format on
}

void TlsPromptTest::blockFetchRequestIgnoresItsOwnErrors()
{
    QFETCH(QString, version);
    QFETCH(int, waitMs);

    TestRun run;
    UpdateNames::set(Product::Kelvantir);
    const QString base = QStringLiteral("KELVANTIR_Installer_Ver_") + version;
    const QString runDirectory = run.access.makeRunDirectory(downloads.path());
    QVERIFY(!runDirectory.isEmpty());
    // A cut transfer of an older version holds the first two blocks.
    QVERIFY(writeFile(runDirectory + QStringLiteral("/KELVANTIR_Installer_Ver_3.2.0.zip"),
                      archive.left(2 * int(minBlockSize))));
    const QString listing = downloads.filePath(QStringLiteral("download.txt"));
    QVERIFY(writeFile(listing,
                      QStringLiteral("<a href=\"%1.exe.blocks\">%1.exe.blocks</a>\n").arg(base).toUtf8()));
    run.access.setListingPath(listing);
    run.access.setInstallerBaseName(base);
    run.access.setBaseUrl(server->url(QStringLiteral("/blocks/")));

    DebugCapture debug;
    BoxAnswerer boxes(QStringLiteral("click Ignore"), waitMs);
    run.access.fetchInstaller();
    QTRY_VERIFY_WITH_TIMEOUT(run.runEnd.ended(), 30000);

    const QString log = debug.messages().join('\n');
    QCOMPARE(boxes.seen().size(), 1);
    QVERIFY2(log.contains(QStringLiteral(
                 "Installer from blocks: 8192 bytes reused from seeds, 4096 bytes of it fetched")),
             qPrintable(log));
}

void TlsPromptTest::errorMessage_data()
{
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("message");

    // clang-format off
    QTest::newRow("none") << QStringList() << "One or more SSL errors has occurred:\n";
    QTest::newRow("one") << QStringList{"The certificate has expired"}
                         << "One or more SSL errors has occurred:\nThe certificate has expired";
    QTest::newRow("three") << QStringList{"first", "second %1", "third"}
                           << "One or more SSL errors has occurred:\nfirst\nsecond %1\nthird";
    // clang-format on
}

void TlsPromptTest::errorMessage()
{
    QFETCH(QStringList, errors);
    QFETCH(QString, message);
    QCOMPARE(sslErrorMessage(errors), message);
}

QTEST_MAIN(TlsPromptTest)
#include "test_tls_prompt.moc"
