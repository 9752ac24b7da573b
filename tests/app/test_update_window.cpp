/*
 * Tests the hidden update window: the arithmetic that sizes and centres it, where its per-run
 * download directory is made and how it is locked down and removed, the defaults and enabling rule
 * of its download form, and a whole run against a local nginx server in which only the update
 * prompt appears. Each test builds an Update window under a RunEnd and reaches its widgets through
 * UpdateTestAccess. init and cleanup save and restore TMPDIR and delete the product and changelist
 * files that tests plant beside the application, so rows that change the environment or plant
 * files do not leak into later tests.
 */
#include "app/build_config.h"
#include "app/run_end.h"
#include "app/window_placement.h"
#include "test_helpers.h"
#include "test_servers.h"
#include "rules/update_names.h"
#include "update_test_access.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

// The hidden window: its placement, its start state, and that it never shows.
class UpdateWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void placementArithmetic_data();
    void placementArithmetic();
    void placedOnItsScreen();
    void downloadDirectoryRule_data();
    void downloadDirectoryRule();
    void downloadButtonFollowsUrlText();
    void windowNeverShownThroughARun();

private:
    // TMPDIR as found before each test, put back in cleanup because several tests point it
    // elsewhere.
    QByteArray savedTmpDir;
};

namespace {

// Counts the times a widget is shown.
class ShowCounter : public QObject
{
public:
    // Show events seen since the filter was installed; read only after the run has ended.
    int shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        // Returning false lets the event through, so counting does not change how the widget
        // behaves.
        return false;
    }
};

// Paths beside the test executable, where the tests plant the product and changelist a run looks
// for.
QString appFile(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

} // namespace

void UpdateWindowTest::init()
{
    resetUpdateNames();
    savedTmpDir = qgetenv("TMPDIR");
}

void UpdateWindowTest::cleanup()
{
    qputenv("TMPDIR", savedTmpDir);
    // Removed after every test, including one that failed midway, so the next test starts without
    // a product or changelist beside the application.
    QFile::remove(appFile(QStringLiteral("KELVANTIR.exe")));
    QFile::remove(appFile(QStringLiteral("changelist.txt")));
}

void UpdateWindowTest::placementArithmetic_data()
{
    // The rows expect a fifth of the available size, truncated, and a position that centres the
    // size read back: (1920 - 384) / 2 = 768 and (1040 - 208) / 2 = 416.
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("readBack");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("position");
    // clang-format off
    QTest::newRow("1920x1040") << QSize(1920, 1040) << QSize(384, 208) << QSize(384, 208) << QPoint(768, 416);
    // Centring uses the size read back, not the computed one: (1920 - 500) / 2 = 710 and (1040 -
    // 300) / 2 = 370.
    QTest::newRow("size read back larger") << QSize(1920, 1040) << QSize(500, 300) << QSize(384, 208)
                                           << QPoint(710, 370);
    // 1366 / 5 = 273.2 and 727 / 5 = 145.4 truncate to 273 and 145; (1366 - 273) / 2 = 546.5
    // truncates to 546, and (727 - 145) / 2 = 291.
    QTest::newRow("odd sizes truncate") << QSize(1366, 727) << QSize(273, 145) << QSize(273, 145)
                                        << QPoint(546, 291);
    // clang-format on
}

void UpdateWindowTest::placementArithmetic()
{
    QFETCH(QSize, available);
    QFETCH(QSize, readBack);
    QFETCH(QSize, size);
    QFETCH(QPoint, position);
    QCOMPARE(windowSizeFor(available), size);
    QCOMPARE(windowPositionFor(available, readBack), position);
}

void UpdateWindowTest::placedOnItsScreen()
{
    RunEnd runEnd;
    Update window;
    placeWindow(window);
    // Hidden straight after placing, the same order windowNeverShownThroughARun uses, and checked
    // still hidden below.
    window.hide();
    // Relative to (0, 0), not to the available area's corner, and from the size read back.
    const QSize available = window.screen()->availableGeometry().size();
    QCOMPARE(window.pos(), windowPositionFor(available, window.size()));
    QVERIFY(!window.isVisible());
}

void UpdateWindowTest::downloadDirectoryRule_data()
{
    QTest::addColumn<QString>("tmpDir");
    QTest::addColumn<bool>("usesTmpDir");
    QTemporaryDir dir;
    // Kept after this function returns, so the row's path still names a directory when the test
    // body runs; the test body removes it itself.
    dir.setAutoRemove(false);
    // clang-format off
    QTest::newRow("temporary directory") << dir.path() << true;
    // Neither a missing path nor a path to a file is usable, so in these rows the run directory
    // falls back to the current directory.
    QTest::newRow("temporary location missing") << QStringLiteral("/nonexistent/updater-tmp") << false;
    QTest::newRow("temporary location is a file") << appFile(QStringLiteral("test_update_window")) << false;
    // clang-format on
}

void UpdateWindowTest::downloadDirectoryRule()
{
    QFETCH(QString, tmpDir);
    QFETCH(bool, usesTmpDir);
    qputenv("TMPDIR", tmpDir.toLocal8Bit());
    // A run makes its directory once it has found its product.
    QVERIFY(writeFile(appFile(QStringLiteral("KELVANTIR.exe")), "old product"));
    QString runDir;
    {
        // The inner scope destroys the window, and with it the run's directory, before the
        // existence check below.
        RunEnd runEnd;
        Update window;
        UpdateTestAccess access(window);
        // A fresh directory of the run's own inside the download directory,
        // open to the running user only.
        runDir = QDir::fromNativeSeparators(access.directoryEdit()->text());
        const QFileInfo info(runDir);
        QCOMPARE(QDir::toNativeSeparators(info.absolutePath()),
                 QDir::toNativeSeparators(usesTmpDir ? tmpDir : QDir::currentPath()));
        QVERIFY(info.isDir());
        QVERIFY(info.fileName().startsWith(QLatin1String("updater-")));
        // ReadUser, WriteUser and ExeUser are masked off because they describe the running user's
        // access and depend on ownership; what remains must be exactly owner read, write and
        // execute, with no group or other bits.
        QCOMPARE(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A file left inside shows that the removal below takes the directory's contents with it.
        QVERIFY(writeFile(runDir + QStringLiteral("/download.txt"), "left by the run"));
    }
    // Gone with the window, with what the run left in it.
    QVERIFY(!QFileInfo::exists(runDir));
    // Only the row that used the kept temporary directory has one to remove.
    if (usesTmpDir)
        QDir(tmpDir).removeRecursively();
}

void UpdateWindowTest::downloadButtonFollowsUrlText()
{
    RunEnd runEnd;
    Update window;
    UpdateTestAccess access(window);
    QCOMPARE(access.urlEdit()->text(), QString::fromUtf8(updateBaseUrl));
    QCOMPARE(access.fileNameEdit()->text(), QStringLiteral("download.txt"));
    QVERIFY(!access.launchCheck()->isChecked());
    QVERIFY(access.downloadButton()->isEnabled());
    access.urlEdit()->setText(QString());
    QVERIFY(!access.downloadButton()->isEnabled());
    // Only the empty string disables the button: whitespace is not trimmed, so three spaces enable
    // it again.
    access.urlEdit()->setText(QStringLiteral("   "));
    QVERIFY(access.downloadButton()->isEnabled());
}

void UpdateWindowTest::windowNeverShownThroughARun()
{
    // Listing, changelist and prompt: the prompt shows, the window never does.
    QTemporaryDir root;
    QTemporaryDir downloads;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("files")));
    // The served files/ listing carries changelist 3.2.1, newer than the 3.1.0 planted beside the
    // application.
    QVERIFY(writeFile(root.filePath(QStringLiteral("files/KELVANTIR_Changelist.txt")), "3.2.1 [new]\n"));
    QVERIFY(writeFile(appFile(QStringLiteral("changelist.txt")), "3.1.0 [old]\n"));
    QVERIFY(writeFile(appFile(QStringLiteral("KELVANTIR.exe")), "old product"));
    NginxServer server(root.path());
    QVERIFY(server.start());
    qputenv("TMPDIR", downloads.path().toLocal8Bit());

    RunEnd runEnd;
    QString promptTitle;
    // Registered before the window is built, so it is in place before anything the window starts
    // can open a prompt.
    whenModalShows([&](QWidget *prompt) {
        promptTitle = prompt->windowTitle();
        clickButton(prompt, QStringLiteral("No"));
    });
    ShowCounter counter;
    Update window;
    // Installed before placeWindow, so any show from placing onward is counted.
    window.installEventFilter(&counter);
    placeWindow(window);
    window.hide();
    // Polls, processing events, until the run ends or 15 seconds pass.
    QTRY_VERIFY_WITH_TIMEOUT(runEnd.ended(), 15000);

    QCOMPARE(promptTitle, QStringLiteral("Check for update"));
    QCOMPARE(counter.shows, 0);
    QVERIFY(!window.isVisible());
    // Read after the run has ended: while the window lives, its run directory still exists, unlike
    // after destruction in downloadDirectoryRule.
    const QDir runDir(UpdateTestAccess(window).directoryEdit()->text());
    // section(..., 0, -2) drops the last path component, leaving the run directory's parent, which
    // must be the TMPDIR set above.
    QCOMPARE(runDir.absolutePath().section(QLatin1Char('/'), 0, -2), downloads.path());
    QVERIFY(QFile::exists(runDir.filePath(QStringLiteral("download.txt"))));
    QCOMPARE(readFile(runDir.filePath(QStringLiteral("KELVANTIR_Changelist.txt"))),
             QByteArray("3.2.1 [new]\n"));
}

QTEST_MAIN(UpdateWindowTest)
#include "test_update_window.moc"
