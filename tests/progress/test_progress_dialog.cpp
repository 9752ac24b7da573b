#include "app/run_end.h"
#include "download/progress_dialog.h"
#include "test_helpers.h"
#include "test_servers.h"
#include "update_test_access.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

// The installer download's progress dialog: what it shows and its Cancel.
class ProgressDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void progressRange_data();
    void progressRange();
    void looks();
    void largeTotalMovesInProportion();
    void unknownTotalShowsBusyIndicator();
    void cancelAbortsInstallerTransfer();
};

namespace {

constexpr qint64 intMax = std::numeric_limits<int>::max();
constexpr qint64 gib = qint64(1) << 30;
const QString installerBase = QStringLiteral("KELVANTIR_Installer_Ver_3.2.1");

} // namespace

void ProgressDialogTest::progressRange_data()
{
    QTest::addColumn<qint64>("bytesRead");
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<bool>("busy");

    // clang-format off
    QTest::newRow("normal") << qint64(50) << qint64(100) << false;
    QTest::newRow("nothing yet") << qint64(0) << qint64(4096) << false;
    QTest::newRow("exactly INT_MAX") << intMax / 3 << intMax << false;
    QTest::newRow("complete at INT_MAX") << intMax << intMax << false;
    QTest::newRow("one above INT_MAX") << (intMax + 1) / 2 << intMax + 1 << false;
    QTest::newRow("5 GiB, a quarter") << 5 * gib / 4 << 5 * gib << false;
    QTest::newRow("5 GiB, complete") << 5 * gib << 5 * gib << false;
    QTest::newRow("odd size near 5 GiB") << 3 * gib + 7 << 5 * gib + 3 << false;
    QTest::newRow("odd size near 5 GiB, one byte short") << 5 * gib + 2 << 5 * gib + 3 << false;
    QTest::newRow("more than announced") << qint64(150) << qint64(100) << false;
    QTest::newRow("unknown total") << qint64(1000) << qint64(-1) << true;
    QTest::newRow("unknown total, nothing yet") << qint64(0) << qint64(-1) << true;
    // clang-format on
}

void ProgressDialogTest::progressRange()
{
    QFETCH(qint64, bytesRead);
    QFETCH(qint64, totalBytes);
    QFETCH(bool, busy);

    const ProgressRange range = ::progressRange(bytesRead, totalBytes);
    QCOMPARE(range.busy, busy);
    if (busy)
        return;
    const qint64 shown = qMin(bytesRead, totalBytes);
    if (totalBytes <= intMax) {
        QCOMPARE(qint64(range.maximum), totalBytes);
        QCOMPARE(qint64(range.value), shown);
    }
    QVERIFY(range.maximum > 0);
    QVERIFY(range.value >= 0 && range.value <= range.maximum);
    // The bar reaches its end, which closes the dialog, only when the bytes do.
    QCOMPARE(range.value == range.maximum, bytesRead >= totalBytes);
    const double shownFraction = double(range.value) / range.maximum;
    const double trueFraction = double(shown) / totalBytes;
    QVERIFY2(qAbs(shownFraction - trueFraction) < 1e-6,
             qPrintable(QStringLiteral("%1 of %2").arg(range.value).arg(range.maximum)));
}

void ProgressDialogTest::looks()
{
    QWidget parent;
    ProgressDialog dialog(installerBase, &parent);
    QCOMPARE(dialog.labelText(), QStringLiteral("Downloading KELVANTIR_Installer_Ver_3.2.1 ..."));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Download Progress"));
    QCOMPARE(dialog.minimumSize(), QSize(400, 75));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    dialog.show();
    dialog.resize(100, 20);
    QVERIFY(dialog.width() >= 400 && dialog.height() >= 75);
}

void ProgressDialogTest::largeTotalMovesInProportion()
{
    QWidget parent;
    ProgressDialog dialog(installerBase, &parent);
    dialog.show();
    const qint64 total = 5 * gib;
    for (int quarter = 0; quarter < 4; ++quarter) {
        dialog.networkReplyProgress(total * quarter / 4, total);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.maximum() > 0);
        QCOMPARE(double(dialog.value()) / dialog.maximum(), quarter / 4.0);
    }
    dialog.networkReplyProgress(total, total);
    QVERIFY(!dialog.isVisible()); // complete: closes itself as with small totals
}

// Without a length from the server the bar cannot fill, but it must still
// show that the download is alive, from the very first report on.
void ProgressDialogTest::unknownTotalShowsBusyIndicator()
{
    QWidget parent;
    ProgressDialog dialog(installerBase, &parent);
    dialog.show();
    for (const qint64 bytesRead : {qint64(0), qint64(1000), qint64(3) * gib}) {
        dialog.networkReplyProgress(bytesRead, -1);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.minimum(), 0);
        QCOMPARE(dialog.maximum(), 0);
    }
}

// Part of a large installer arrives, then the server keeps the transfer alive
// with a byte now and then; Cancel must end it on the user's word.
void ProgressDialogTest::cancelAbortsInstallerTransfer()
{
    QTemporaryDir downloads;
    const qint64 announced = 4 * 1024 * 1024;
    const QByteArray firstPart(1024 * 1024, 'x');
    bool serverSawClose = false;
    ScriptedHttpServer server([&](QTcpSocket *socket, const QByteArray &) {
        connect(socket, &QTcpSocket::disconnected, socket, [&serverSawClose] { serverSawClose = true; });
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(announced) + "\r\n\r\n"
                      + firstPart);
        auto *trickle = new QTimer(socket);
        connect(trickle, &QTimer::timeout, socket, [socket] { socket->write("x"); });
        trickle->start(200);
    });
    QVERIFY(server.listenOn());

    Update window;
    RunEnd runEnd;
    UpdateTestAccess access(window);
    access.setInstallerBaseName(installerBase);
    const QString archive = downloads.filePath(installerBase + QStringLiteral(".zip"));
    access.download(server.url(QStringLiteral("/files/") + installerBase + QStringLiteral(".exe")),
                    installerBase + QStringLiteral(".zip"), downloads.path());

    ProgressDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<ProgressDialog *>()) && dialog->isVisible()
                && dialog->value() >= firstPart.size());
    QCOMPARE(dialog->labelText(), QStringLiteral("Downloading %1 ...").arg(installerBase));
    QCOMPARE(qint64(dialog->maximum()), announced);
    QVERIFY(!runEnd.ended());

    QVERIFY(clickButton(dialog, QStringLiteral("Cancel")));
    QTRY_VERIFY(!access.reply());
    QVERIFY(runEnd.ended());
    QCOMPARE(access.statusLabel()->text(), QStringLiteral("Download canceled."));
    QTRY_VERIFY(serverSawClose);
    const qint64 kept = QFileInfo(archive).size();
    QVERIFY2(kept >= firstPart.size() && kept < announced, qPrintable(QString::number(kept)));
}

QTEST_MAIN(ProgressDialogTest)
#include "test_progress_dialog.moc"
