#include "app/run_end.h"
#include "test_helpers.h"
#include "test_servers.h"
#include "update_test_access.h"

#include <QTemporaryDir>
#include <QtTest>

// The download engine against a real nginx: the listing saved under its name.
class DownloadEngineTest : public QObject
{
    Q_OBJECT

private slots:
    void listingSavedAsDownloadTxt();
};

void DownloadEngineTest::listingSavedAsDownloadTxt()
{
    QTemporaryDir root;
    QTemporaryDir downloads;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("files")));
    QVERIFY(writeFile(root.filePath(QStringLiteral("files/KELVANTIR_Changelist.txt")), "3.2.1 [x]\n"));
    NginxServer server(root.path(), freePort());
    QVERIFY(server.start());

    RunEnd runEnd;
    Update window;
    QVERIFY(runEnd.ended()); // no product beside the test program
    UpdateTestAccess access(window);
    DebugCapture debug;
    access.download(server.url(QStringLiteral("/files/")), QString(), downloads.path());
    QTRY_VERIFY(!access.reply());
    const QByteArray listing = readFile(downloads.filePath(QStringLiteral("download.txt")));
    QVERIFY2(listing.contains("KELVANTIR_Changelist.txt</a>"), listing.constData());
    QVERIFY(access.statusLabel()->text().startsWith(QStringLiteral("Downloaded ")));
}

QTEST_MAIN(DownloadEngineTest)
#include "test_download_engine.moc"
