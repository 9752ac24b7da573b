#include "download/ssl_error_text.h"
#include "test_helpers.h"
#include "test_servers.h"
#include "update_test_access.h"
#include "rules/update_names.h"

#include <QMessageBox>
#include <QProcess>
#include <QSslError>
#include <QTemporaryDir>
#include <QtTest>

// The "SSL Errors" box, met after the plain files directory redirects to an
// HTTPS server whose certificate is self-signed.
class TlsPromptTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void boxListsErrorsAndAnswerDecides_data();
    void boxListsErrorsAndAnswerDecides();
    void errorMessage_data();
    void errorMessage();

private:
    QTemporaryDir root;
    QTemporaryDir config;
    QTemporaryDir downloads;
    std::unique_ptr<NginxServer> server;
    quint16 sslPort = 0;
};

void TlsPromptTest::initTestCase()
{
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("files")));
    QVERIFY(writeFile(root.filePath(QStringLiteral("files/KELVANTIR_Changelist.txt")), "3.2.1 [x]\n"));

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

    // One nginx, two ports: the plain one sends the files directory over to
    // the encrypted one, which serves it.
    sslPort = freePort();
    server = std::make_unique<NginxServer>(
        root.path(), freePort(),
        QStringLiteral(
            "listen 127.0.0.1:%1 ssl;\n"
            "ssl_certificate %2;\n"
            "ssl_certificate_key %3;\n"
            "location /files/ { if ($scheme = http) { return 302 https://127.0.0.1:%1$request_uri; } }\n")
            .arg(sslPort)
            .arg(cert, key));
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
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("saved");

    // clang-format off
    QTest::newRow("Ignore") << "Ignore" << true;
    QTest::newRow("Abort") << "Abort" << false;
    // clang-format on
}

void TlsPromptTest::boxListsErrorsAndAnswerDecides()
{
    QFETCH(QString, answer);
    QFETCH(bool, saved);

    Update window;
    UpdateTestAccess access(window);
    // Connected after the window's own slot, so this sees the list the box was built from.
    QList<QSslError> errors;
    connect(&access.network(), &QNetworkAccessManager::sslErrors, this,
            [&errors](QNetworkReply *, const QList<QSslError> &list) { errors = list; });
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    whenModalShows([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box) {
            dialog->close();
            return;
        }
        title = box->windowTitle();
        text = box->text();
        buttons = box->standardButtons();
        clickButton(box, answer);
    });
    access.download(server->url(QStringLiteral("/files/")), QString(), downloads.path());
    QTRY_VERIFY_WITH_TIMEOUT(!access.reply(), 15000);

    QCOMPARE(title, QStringLiteral("SSL Errors"));
    QCOMPARE(buttons, QMessageBox::Ignore | QMessageBox::Abort);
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
    QCOMPARE(text, expected.join('\n'));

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
