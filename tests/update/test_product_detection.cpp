/*
 * Tests how the updater decides which product is installed beside it from the names of executables
 * in its directory, and which file names follow from that. productForEntries is checked on plain
 * name lists. applicationDirectory creates real files and directories in the test program's own
 * directory and builds an Update window, whose constructor does the detection. It then checks the
 * UpdateNames globals, and either the log message that ended the run or a single listing request
 * to NotFoundServer. cleanup removes what each row created; namesForProduct checks the names
 * UpdateNames::set gives for each product.
 */
#include "app/run_end.h"
#include "test_helpers.h"
#include "test_servers.h"
#include "update_test_access.h"
#include "rules/update_names.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(Product)

// Which product sits beside the updater, decided from executable names.
class ProductDetectionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void productForEntries_data();
    void productForEntries();
    void applicationDirectory_data();
    void applicationDirectory();
    void namesForProduct_data();
    void namesForProduct();

private:
    QTemporaryDir downloads;
    // Names created in the application directory by the current row. cleanup removes them, so each
    // row sees only its own files.
    QStringList created;
};

void ProductDetectionTest::initTestCase()
{
    QVERIFY(downloads.isValid());
    // The listing request of a detected product saves into the temporary directory.
    qputenv("TMPDIR", QFile::encodeName(downloads.path()));
}

void ProductDetectionTest::init()
{
    // Clears names a previous row's detection set, so each row starts from the reset values.
    resetUpdateNames();
}

void ProductDetectionTest::cleanup()
{
    const QDir appDir(QCoreApplication::applicationDirPath());
    for (const QString &name : created) {
        const QString path = appDir.filePath(name);
        // Rows create directories as well as files, and a directory needs recursive removal.
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    created.clear();
}

void ProductDetectionTest::productForEntries_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<Product>("expected");

    // clang-format off
    QTest::newRow("empty") << QStringList() << Product::None;
    QTest::newRow("first product") << QStringList{"KELVANTIR.exe"} << Product::Kelvantir;
    // The primary needle is matched without its trailing underscore, unlike the secondary.
    QTest::newRow("primary needle without underscore") << QStringList{"KELVANTIRX.exe"} << Product::Kelvantir;
    // The secondary needle needs its underscore, so the bare product program does not match.
    QTest::newRow("BrindleQuarry.exe alone") << QStringList{"BrindleQuarry.exe"} << Product::None;
    QTest::newRow("second product") << QStringList{"BrindleQuarry_Tool.exe"} << Product::BrindleQuarry;
    QTest::newRow("case ignored, second") << QStringList{"bRINDLEqUARRY_tool.EXE"} << Product::BrindleQuarry;
    QTest::newRow("case ignored, first") << QStringList{"kelvantir.exe"} << Product::Kelvantir;
    // The first entry that matches decides. Entries arrive in case-sensitive sorted order, so "B"
    // comes before "K".
    QTest::newRow("B sorted before K decides")
        << QStringList{"BrindleQuarry_Tool.exe", "KELVANTIR.exe"} << Product::BrindleQuarry;
    // In code-point order upper-case "K" comes before lower-case "b", so KELVANTIR wins here.
    QTest::newRow("K sorted before lower-case b decides")
        << QStringList{"KELVANTIR.exe", "brindlequarry_tool.exe"} << Product::Kelvantir;
    QTest::newRow("non-matching entries skipped")
        << QStringList{"Other.exe", "BrindleQuarry.exe", "Setup.exe", "KELVANTIR.exe"} << Product::Kelvantir;
    // Within one entry the primary needle is checked first.
    QTest::newRow("both needles in one entry") << QStringList{"BrindleQuarry_KELVANTIR.exe"} << Product::Kelvantir;
    QTest::newRow("needle inside the name") << QStringList{"Setup_KELVANTIR_old.exe"} << Product::Kelvantir;
    // clang-format on
}

void ProductDetectionTest::productForEntries()
{
    QFETCH(QStringList, entries);
    QFETCH(Product, expected);
    QCOMPARE(::productForEntries(entries, UpdateNames::primaryPrefix, UpdateNames::secondaryPrefix),
             expected);
}

void ProductDetectionTest::applicationDirectory_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QString>("changelistName");
    QTest::addColumn<QString>("installerStem");
    QTest::addColumn<QString>("productExe");
    // What the log says was found when nothing was detected.
    QTest::addColumn<QString>("found");

    // Each triple gives the expected changelist name, installer stem and product program, in
    // column order.
    const QStringList none{QStringLiteral("Changelist.txt"), QStringLiteral("Installer_Ver_"), QString()};
    const QStringList first{QStringLiteral("KELVANTIR_Changelist.txt"),
                            QStringLiteral("KELVANTIR_Installer_Ver_"), QStringLiteral("KELVANTIR.exe")};
    const QStringList second{QStringLiteral("BrindleQuarry_Changelist.txt"),
                             QStringLiteral("BrindleQuarry_Installer_Ver_"),
                             QStringLiteral("BrindleQuarry.exe")};
    // found defaults to empty for rows where a product is detected, since no message is logged
    // then.
    auto row = [](const char *name, const QStringList &files, const QStringList &dirs,
                  const QStringList &names, const QString &found = QString()) {
        // clang-format off
        QTest::newRow(name) << files << dirs << names[0] << names[1] << names[2] << found;
        // clang-format on
    };
    row("no product", {"Other.exe", "KELVANTIR.txt"}, {}, none, "\"Other.exe\"");
    // Hidden files are skipped, and so are directories even with an .exe name. With nothing left,
    // the message says "none".
    row("hidden file and directories ignored", {".KELVANTIR.exe"}, {"KELVANTIR.exe", "BrindleQuarry_Dir.exe"},
        none, "none");
    row("BrindleQuarry.exe alone", {"BrindleQuarry.exe"}, {}, none, "\"BrindleQuarry.exe\"");
    // Names run Tool00 to Tool24; zero-padding keeps their sorted order equal to their numeric
    // order. The message quotes the first 20 and adds " and 5 more".
    QStringList many;
    for (int n = 0; n < 25; ++n)
        many << QStringLiteral("Tool%1.exe").arg(n, 2, 10, QLatin1Char('0'));
    QStringList firstShown;
    for (const QString &name : many.mid(0, 20))
        firstShown << QLatin1Char('"') + name + QLatin1Char('"');
    row("25 other executables", many, {}, none, firstShown.join(QStringLiteral(", ")) + " and 5 more");
    row("first product", {"KELVANTIR.exe"}, {}, first);
    row("B sorted before K", {"KELVANTIR.exe", "BrindleQuarry_Tool.exe"}, {}, second);
    row("K sorted before lower case", {"brindlequarry_tool.exe", "KELVANTIR.exe"}, {}, first);
    row("pattern and needle ignore case", {"brindleQUARRY_x.EXE"}, {".hidden"}, second);
}

void ProductDetectionTest::applicationDirectory()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, dirs);
    QFETCH(QString, changelistName);
    QFETCH(QString, installerStem);
    QFETCH(QString, productExe);
    QFETCH(QString, found);

    const QDir appDir(QCoreApplication::applicationDirPath());
    for (const QString &name : files) {
        created << name;
        QVERIFY(writeFile(appDir.filePath(name), "#!/bin/sh\n"));
    }
    for (const QString &name : dirs) {
        created << name;
        QVERIFY(appDir.mkdir(name));
    }

    NotFoundServer server;
    // A detected product's listing request goes to this server and gets a 404.
    QVERIFY(server.listenOn(testPort()));

    RunEnd runEnd;
    DebugCapture capture;
    // Detection runs in the Update constructor, so the messages taken right after it hold
    // everything it logged.
    Update window;
    UpdateTestAccess access(window);
    const QStringList messages = capture.messages();
    QCOMPARE(UpdateNames::changelistName, changelistName);
    QCOMPARE(UpdateNames::installerStem, installerStem);
    QCOMPARE(UpdateNames::productExe, productExe);
    QCOMPARE(UpdateNames::primaryPrefix, QStringLiteral("KELVANTIR_"));
    QCOMPARE(UpdateNames::secondaryPrefix, QStringLiteral("BrindleQuarry_"));

    // An empty productExe means no product was found.
    if (productExe.isEmpty()) {
        // Ended inside the constructor, before anything was asked of the server,
        // saying where it looked and for what.
        QVERIFY(runEnd.ended());
        const QString said = QStringLiteral(
                                 "No product beside the updater: looked in \"%1\" for an executable "
                                 "(*.exe) whose name holds \"KELVANTIR\" or \"BrindleQuarry_\"; found %2")
                                 .arg(appDir.path(), found);
        QVERIFY2(messages.contains(said), qPrintable(messages.join(QLatin1Char('\n'))));
        QVERIFY(!access.reply());
        QVERIFY(server.requestHeads().isEmpty());
        return;
    }
    // With a product, the run is still alive just after construction and the listing request is in
    // flight. Its one request asks for "/files/".
    QVERIFY(!runEnd.ended());
    QVERIFY(access.reply());
    QTRY_VERIFY(runEnd.ended()); // the 404 ends it
    const QList<QByteArray> requestHeads = server.requestHeads();
    QCOMPARE(requestHeads.size(), 1);
    QVERIFY2(requestHeads.first().startsWith("GET /files/ HTTP/1.1\r\n"), requestHeads.first().constData());
}

void ProductDetectionTest::namesForProduct_data()
{
    QTest::addColumn<Product>("product");
    QTest::addColumn<QStringList>("names"); // changelist, installer stem, product program

    // clang-format off
    QTest::newRow("KELVANTIR") << Product::Kelvantir
                               << QStringList{"KELVANTIR_Changelist.txt", "KELVANTIR_Installer_Ver_", "KELVANTIR.exe"};
    QTest::newRow("BrindleQuarry") << Product::BrindleQuarry
                                   << QStringList{"BrindleQuarry_Changelist.txt", "BrindleQuarry_Installer_Ver_",
                                                  "BrindleQuarry.exe"};
    // None gives the same values resetUpdateNames leaves.
    QTest::newRow("none: the start values") << Product::None
                                            << QStringList{"Changelist.txt", "Installer_Ver_", ""};
    // clang-format on
}

void ProductDetectionTest::namesForProduct()
{
    QFETCH(Product, product);
    QFETCH(QStringList, names);
    // Written twice, as a second detection would: the prefix is not doubled.
    for (int time = 0; time < 2; ++time) {
        UpdateNames::set(product);
        QCOMPARE(
            (QStringList{UpdateNames::changelistName, UpdateNames::installerStem, UpdateNames::productExe}),
            names);
    }
}

QTEST_MAIN(ProductDetectionTest)
#include "test_product_detection.moc"
