#include "app/build_config.h"
#include "app/run_end.h"
#include "download/progress_dialog.h"
#include "test_helpers.h"
#include "test_servers.h"
#include "rules/update_names.h"
#include "update_test_access.h"

#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// A build with a public key: the installer archive goes to the archiver only
// after its signature, fetched from the server beside it, verifies.
class SignedInstallTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void refusedArchiveIsDeleted_data();
    void refusedArchiveIsDeleted();
    void cancelDuringSignatureDownloadDiscardsArchive();
    void onlyNewerVersionIsOffered_data();
    void onlyNewerVersionIsOffered();
    // Last: it expects no box, so its watcher outlives it.
    void verifiedArchiveIsInstalled_data();
    void verifiedArchiveIsInstalled();

private:
    struct Outcome
    {
        bool ended = false;
        QString boxTitle; // of the message box answered during the run, if any
        QString boxText;
        QString boxDetails;
        int progressDialogs = 0; // made during the run
    };
    // Starts the installer download in a window whose own run ended at once (no
    // product beside the test program), named as after detecting the first product.
    void startInstallerDownload(TestRun &run);
    // Runs the installer download to the end of the run.
    Outcome runInstallerDownload();
    bool signServed(const QString &exeName);
    QString files(const QString &name) const { return root->filePath(QStringLiteral("files/") + name); }

    const QString base = QStringLiteral("KELVANTIR_Installer_Ver_3.2.1");
    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<QTemporaryDir> downloads;
};

void SignedInstallTest::init()
{
    resetUpdateNames();
    root = std::make_unique<QTemporaryDir>();
    downloads = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(root->path()).mkpath(QStringLiteral("files")));
    // The product marks its own start beside itself.
    const QString product = root->filePath(QStringLiteral("KELVANTIR.exe"));
    QVERIFY(writeFile(product, "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n"));
    QVERIFY(QFile::setPermissions(product, QFile::permissions(product) | QFileDevice::ExeOwner));
    QProcess zip;
    zip.start(QStringLiteral("7z"),
              {QStringLiteral("a"), QStringLiteral("-tzip"), files(base + QStringLiteral(".exe")), product});
    QVERIFY(zip.waitForFinished(60000) && zip.exitCode() == 0);
}

bool SignedInstallTest::signServed(const QString &exeName)
{
    QProcess minisign;
    minisign.start(QStringLiteral(MINISIGN_PROGRAM),
                   {QStringLiteral("-S"), QStringLiteral("-s"), QStringLiteral(UPDATER_TEST_SECRET_KEY),
                    QStringLiteral("-m"), files(exeName)});
    return minisign.waitForFinished(30000) && minisign.exitCode() == 0;
}

void SignedInstallTest::startInstallerDownload(TestRun &run)
{
    UpdateNames::changelistName = QStringLiteral("KELVANTIR_Changelist.txt");
    UpdateNames::installerStem = QStringLiteral("KELVANTIR_Installer_Ver_");
    UpdateNames::productExe = QStringLiteral("KELVANTIR.exe");
    run.access.setInstallerBaseName(base);
    run.access.download(QString::fromUtf8(updateBaseUrl) + base + QStringLiteral(".exe"),
                        base + QStringLiteral(".zip"), downloads->path());
}

SignedInstallTest::Outcome SignedInstallTest::runInstallerDownload()
{
    auto box = std::make_shared<Outcome>();
    whenModalShows([box](QWidget *dialog) {
        auto *messageBox = qobject_cast<QMessageBox *>(dialog);
        box->boxTitle = dialog->windowTitle();
        box->boxText = messageBox ? messageBox->text() : QStringLiteral("(not a message box)");
        box->boxDetails = messageBox ? messageBox->detailedText() : QString();
        clickButton(dialog, QStringLiteral("OK"));
    });

    TestRun run;
    startInstallerDownload(run);
    Outcome outcome;
    outcome.ended = QTest::qWaitFor([&] { return run.runEnd.ended(); }, 30000);
    // Hidden when their transfer ends, not deleted, so every one made is still there.
    outcome.progressDialogs = run.window.findChildren<ProgressDialog *>().size();
    if (outcome.ended) {
        outcome.boxTitle = box->boxTitle;
        outcome.boxText = box->boxText;
        outcome.boxDetails = box->boxDetails;
    }
    return outcome;
}

void SignedInstallTest::refusedArchiveIsDeleted_data()
{
    QTest::addColumn<QString>("signedAs");  // the served name that minisign signs; empty: no signature
    QTest::addColumn<bool>("alterArchive"); // after signing
    QTest::addColumn<QString>("sentence");  // the start of the box's text
    QTest::addColumn<QString>("reason");

    // A signature that is not there could not be checked; one that is there and fails was checked.
    const QString notChecked = QStringLiteral("The update could not be checked for authenticity");
    const QString failed = QStringLiteral("The downloaded update did not pass the authenticity check");
    // clang-format off
    QTest::newRow("signature missing") << QString() << false << notChecked
                                       << QStringLiteral("The signature could not be downloaded: ");
    QTest::newRow("archive altered") << base + QStringLiteral(".exe") << true << failed
                                     << QStringLiteral("The archive does not match its signature");
    QTest::newRow("signed for an older version")
        << QStringLiteral("KELVANTIR_Installer_Ver_3.1.exe") << false << failed
        << QStringLiteral("The signature is for KELVANTIR_Installer_Ver_3.1.exe, not for %1.exe").arg(base);
    // clang-format on
}

void SignedInstallTest::refusedArchiveIsDeleted()
{
    QFETCH(QString, signedAs);
    QFETCH(bool, alterArchive);
    QFETCH(QString, sentence);
    QFETCH(QString, reason);

    const QString served = files(base + QStringLiteral(".exe"));
    if (!signedAs.isEmpty()) {
        if (signedAs != base + QStringLiteral(".exe"))
            QVERIFY(QFile::copy(served, files(signedAs)));
        QVERIFY(signServed(signedAs));
        if (signedAs != base + QStringLiteral(".exe"))
            QVERIFY(QFile::rename(files(signedAs + QStringLiteral(".minisig")),
                                  served + QStringLiteral(".minisig")));
    }
    if (alterArchive) {
        QFile archive(served);
        QVERIFY(archive.open(QIODevice::Append));
        archive.write("x");
    }
    NginxServer server(root->path());
    QVERIFY(server.start());

    const Outcome outcome = runInstallerDownload();
    QVERIFY(outcome.ended);
    QCOMPARE(outcome.boxTitle, QStringLiteral("Error"));
    // What happened and what to do in plain words; the reason under the details button.
    QVERIFY2(outcome.boxText.startsWith(sentence), qPrintable(outcome.boxText));
    QVERIFY2(!outcome.boxText.contains(reason), qPrintable(outcome.boxText));
    QVERIFY2(outcome.boxDetails.startsWith(reason), qPrintable(outcome.boxDetails));
    // Neither the archive, nor its signature, nor anything unpacked is left.
    QCOMPARE(QDir(downloads->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void SignedInstallTest::cancelDuringSignatureDownloadDiscardsArchive()
{
    QVERIFY(signServed(base + QStringLiteral(".exe")));
    // The signature trickles in, so its transfer is still running when it is cancelled.
    NginxServer server(root->path(), testPort(), QStringLiteral("location ~ \\.minisig$ { limit_rate 1; }"));
    QVERIFY(server.start());

    TestRun run;
    startInstallerDownload(run);
    QTRY_VERIFY_WITH_TIMEOUT(run.access.fileNameEdit()->text().endsWith(QLatin1String(".minisig"))
                                 && QFile::exists(downloads->filePath(base + QStringLiteral(".zip.minisig"))),
                             15000);
    // The signature's download shows no progress of its own; the installer's is gone.
    for (ProgressDialog *dialog : run.window.findChildren<ProgressDialog *>())
        QVERIFY(!dialog->isVisible());
    run.access.cancelDownload(); // what a progress dialog's Cancel calls

    QVERIFY(run.runEnd.ended());
    QCOMPARE(run.access.statusLabel()->text(), QStringLiteral("Download canceled."));
    // An archive whose check never finished is neither kept nor unpacked.
    QCOMPARE(QDir(downloads->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void SignedInstallTest::verifiedArchiveIsInstalled_data()
{
    QTest::addColumn<QString>("serverExtra");
    // clang-format off
    QTest::newRow("served directly") << QString();
    // The redirect's own body is written first and dropped when the file is
    // reopened for the next hop: the archive's digest must start over with it.
    QTest::newRow("through a redirect with a body")
        << QStringLiteral("location = /files/%1.exe { return 302 /moved/%1.exe; }\n"
                          "location /moved/ { alias {root}/files/; }\n")
               .arg(base);
    // clang-format on
}

void SignedInstallTest::verifiedArchiveIsInstalled()
{
    QFETCH(QString, serverExtra);
    QVERIFY(signServed(base + QStringLiteral(".exe")));
    NginxServer server(root->path(), testPort(), serverExtra.replace(QLatin1String("{root}"), root->path()));
    QVERIFY(server.start());

    const Outcome outcome = runInstallerDownload();
    QVERIFY(outcome.ended);
    QVERIFY2(outcome.boxText.isEmpty(), qPrintable(outcome.boxText));
    // One for the installer, through its redirects; none for the signature fetched after it.
    QCOMPARE(outcome.progressDialogs, 1);
    const QDir unpacked(downloads->filePath(base));
    QVERIFY(unpacked.exists(QStringLiteral("KELVANTIR.exe")));
    QTRY_VERIFY(unpacked.exists(QStringLiteral("started")));
}

void SignedInstallTest::onlyNewerVersionIsOffered_data()
{
    QTest::addColumn<QByteArray>("installed");
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<bool>("prompted");
    // clang-format off
    QTest::newRow("newer") << QByteArray("3.2.0 [old]\n") << QByteArray("3.2.1 [new]\n") << true;
    QTest::newRow("newer by number, not text") << QByteArray("3.2.9\n") << QByteArray("3.2.10\n") << true;
    // An older signed release pushed back through the plain-HTTP changelist.
    QTest::newRow("older") << QByteArray("3.2.1 [new]\n") << QByteArray("3.2.0 [old]\n") << false;
    QTest::newRow("same version, other notes") << QByteArray("3.2.1 [a]\n") << QByteArray("3.2.1 [b]\n") << false;
    QTest::newRow("incomparable") << QByteArray("3.1\n") << QByteArray("3.x\n") << false;
    // clang-format on
}

void SignedInstallTest::onlyNewerVersionIsOffered()
{
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, offered);
    QFETCH(bool, prompted);
    const QString local = QCoreApplication::applicationDirPath() + QStringLiteral("/changelist.txt");
    QVERIFY(writeFile(local, installed));
    const QString changelist = downloads->filePath(QStringLiteral("KELVANTIR_Changelist.txt"));
    QVERIFY(writeFile(changelist, offered));

    TestRun run;
    UpdateNames::changelistName = QStringLiteral("KELVANTIR_Changelist.txt");
    UpdateNames::installerStem = QStringLiteral("KELVANTIR_Installer_Ver_");
    UpdateNames::productExe = QStringLiteral("KELVANTIR.exe");
    UnexpectedModalGuard guard;
    DebugCapture debug;
    run.access.checkVersion(changelist);
    QFile::remove(local);

    QCOMPARE(guard.seen(), prompted);
    QVERIFY(run.runEnd.ended());
    QCOMPARE(debug.messages().join('\n').contains(QStringLiteral("Not offering")), !prompted);
}

QTEST_MAIN(SignedInstallTest)
#include "test_signed_install.moc"
