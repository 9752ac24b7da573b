#include "app/build_config.h"
#include "app/support_log.h"
#include "test_helpers.h"
#include "test_servers.h"
#include "rules/update_names.h"
#include "update_test_access.h"

#include <QTemporaryDir>
#include <QtTest>

// What a run leaves in the support log when a long listing comes before its
// failure: the listing in brief, and the failure and the run's end at the end.
class SupportLogRunTest : public QObject
{
    Q_OBJECT

private slots:
    void failureAfterLongListingEndsTheLog();
};

void SupportLogRunTest::failureAfterLongListingEndsTheLog()
{
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    SupportLog::start();

    QTemporaryDir root;
    QTemporaryDir downloads;
    const QDir files(root.filePath(QStringLiteral("files")));
    QVERIFY(files.mkpath(QStringLiteral(".")));
    for (int entry = 0; entry < 3000; ++entry)
        QVERIFY(writeFile(files.filePath(QStringLiteral("entry-%1.bin").arg(entry, 4, 10, QLatin1Char('0'))),
                          ""));
    for (const char *name :
         {"KELVANTIR_Changelist.txt", "KELVANTIR_Installer_Ver_3.2.1.exe",
          "KELVANTIR_Installer_Ver_3.2.1.exe.minisig", "KELVANTIR_Installer_Ver_3.2.1.exe.blocks"})
        QVERIFY(writeFile(files.filePath(QLatin1String(name)), "x"));
    // Listed, but not served.
    NginxServer server(root.path(), testPort(),
                       QStringLiteral("location = /files/KELVANTIR_Changelist.txt { return 404; }"));
    QVERIFY(server.start());

    TestRun run;
    UpdateNames::set(Product::Kelvantir);
    run.access.download(QString::fromUtf8(updateBaseUrl), UpdateNames::listingFileName, downloads.path());
    QTRY_VERIFY_WITH_TIMEOUT(run.runEnd.ended(), 30000);

    const QByteArray log = readFile(SupportLog::filePath());
    const QList<QByteArray> lines = log.trimmed().split('\n');
    QVERIFY2(lines.size() >= 2, log.constData());
    const QByteArray failure = lines.at(lines.size() - 2);
    QVERIFY2(failure.contains(" warning Download failed: " + QByteArray(updateBaseUrl)
                              + "KELVANTIR_Changelist.txt")
                 && failure.contains("Not Found"),
             log.right(2000).constData());
    QVERIFY2(lines.last().endsWith(" info Run ended"), lines.last().constData());

    // The listing in brief: its size and lines, and only the lines of this product.
    const QByteArray listing = readFile(downloads.filePath(UpdateNames::listingFileName));
    QVERIFY2(log.contains(QStringLiteral(" info Listing: %1 bytes, %2 lines; 1 changelist, 1 installer, 1 "
                                         "signature, 1 block index lines\n")
                              .arg(listing.size())
                              .arg(listing.count('\n'))
                              .toUtf8()),
             log.constData());
    QVERIFY(log.contains(" (changelist): \"<a href=\\\"KELVANTIR_Changelist.txt\\\">"));
    QVERIFY(!log.contains("entry-"));
    QVERIFY(!log.contains("left out"));
}

QTEST_MAIN(SupportLogRunTest)
#include "test_support_log_run.moc"
