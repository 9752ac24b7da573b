#include "rules/archiver_names.h"
#include "installer/install_plan.h"
#include "installer/zip7z.h"
#include "test_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

// The archiver pair copied out of the compiled-in resources into the directory
// it runs from, the unpack with it, and the paths an installer archive leads to.
class InstallerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void checkFiles_data();
    void checkFiles();
    void checkFilesWhereNothingCanBeWritten();
    void extractRunsOnlyThePairItPlaced();
    void installPlan_data();
    void installPlan();

private:
    QString target(const QString &name) const { return pairDir + QLatin1Char('/') + name; }

    QString appDir;
    QString startDir;
    std::unique_ptr<QTemporaryDir> runDir;
    QString pairDir;
};

namespace {

// How the debug stream shows a text value.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

const QByteArray standIn("placed here before");

enum class Found { Missing, StandIn, Identical, LastByteChanged, Link };

ino_t inode(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Every path below dir with its contents (a link's target), to tell whether anything changed.
QMap<QString, QByteArray> contentsBelow(const QString &dir)
{
    QMap<QString, QByteArray> contents;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        contents[entry.filePath()] = entry.isSymLink()
            ? QFile::encodeName(entry.symLinkTarget())
            : (entry.isFile() ? readFile(entry.filePath()) : "dir");
    }
    return contents;
}

} // namespace

Q_DECLARE_METATYPE(Found)

void InstallerTest::initTestCase()
{
    appDir = QCoreApplication::applicationDirPath();
    startDir = QDir::currentPath();
}

void InstallerTest::init()
{
    runDir = std::make_unique<QTemporaryDir>();
    QVERIFY(runDir->isValid());
    pairDir = runDir->filePath(QStringLiteral("archiver"));
}

void InstallerTest::cleanup()
{
    QDir::setCurrent(startDir);
    for (const QString &name : archiverFileNames())
        QFile::remove(appDir + QLatin1Char('/') + name);
}

void InstallerTest::checkFiles_data()
{
    // What the directory holds before the check, per file of the pair.
    QTest::addColumn<Found>("program");
    QTest::addColumn<Found>("library");
    // clang-format off
    QTest::newRow("directory not there yet") << Found::Missing << Found::Missing;
    QTest::newRow("program of another version") << Found::StandIn << Found::Missing;
    QTest::newRow("library of another version") << Found::Missing << Found::StandIn;
    QTest::newRow("both stand-ins") << Found::StandIn << Found::StandIn;
    QTest::newRow("both the compiled-in ones") << Found::Identical << Found::Identical;
    QTest::newRow("program of the same size, last byte changed") << Found::LastByteChanged << Found::Identical;
    QTest::newRow("library of the same size, last byte changed") << Found::Identical << Found::LastByteChanged;
    QTest::newRow("program is a link to another file") << Found::Link << Found::Identical;
    // clang-format on
}

void InstallerTest::checkFiles()
{
    QFETCH(Found, program);
    QFETCH(Found, library);
    const QMap<QString, Found> found{{archiverProgramName(), program}, {archiverLibraryName(), library}};
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString linkTarget = elsewhere.filePath(QStringLiteral("not-the-archiver"));
    QVERIFY(writeFile(linkTarget, standIn));
    if (program != Found::Missing || library != Found::Missing)
        QVERIFY(QDir().mkpath(pairDir));
    QMap<QString, ino_t> inodes;
    for (const QString &name : archiverFileNames()) {
        switch (found[name]) {
        case Found::Missing:
            break;
        case Found::StandIn:
            QVERIFY(writeFile(target(name), standIn));
            break;
        case Found::Identical:
            QVERIFY(QFile::copy(QStringLiteral(":/exe/") + name, target(name)));
            QVERIFY(QFile::setPermissions(
                target(name), QFile::permissions(target(name)) | QFile::ExeOwner | QFile::WriteOwner));
            inodes[name] = inode(target(name));
            break;
        case Found::LastByteChanged: {
            QByteArray bytes = readFile(QStringLiteral(":/exe/") + name);
            bytes.back() = char(bytes.back() ^ 0x01);
            QVERIFY(writeFile(target(name), bytes));
            QVERIFY(QFile::setPermissions(target(name), QFile::permissions(target(name)) | QFile::ExeOwner));
            break;
        }
        case Found::Link:
            QVERIFY(QFile::link(linkTarget, target(name)));
            break;
        }
    }

    QStringList messages;
    QString failure;
    bool identical = false;
    {
        DebugCapture capture;
        identical = Zip7z::checkFiles(pairDir, &failure);
        messages = capture.messages();
    }
    QVERIFY2(identical, qPrintable(failure));
    QVERIFY(failure.isEmpty());

    QStringList expected;
    for (const QString &name : archiverFileNames()) {
        expected << quoted(target(name));
        if (found[name] != Found::Identical)
            expected << quoted(QStringLiteral(":/exe/") + name) << QStringLiteral("true");
    }
    QCOMPARE(messages, expected);

    for (const QString &name : archiverFileNames()) {
        const QByteArray bytes = readFile(target(name));
        QVERIFY(!bytes.isEmpty());
        QVERIFY(bytes == readFile(QStringLiteral(":/exe/") + name));
        QVERIFY(bytes == readFile(QStringLiteral(UPDATER_ARCHIVER_DIR "/") + name));
        QVERIFY(!QFileInfo(target(name)).isSymLink());
        // A file that already is the compiled-in one is left as it is.
        if (found[name] == Found::Identical)
            QCOMPARE(inode(target(name)), inodes[name]);
    }
    QCOMPARE(readFile(linkTarget), standIn);
    QVERIFY(QFileInfo(target(archiverProgramName())).isExecutable());

    // The placed pair works together: the program finds its codec library beside it.
    if (program != Found::Identical && library != Found::Identical) {
        QProcess archiver;
        archiver.setStandardInputFile(QProcess::nullDevice());
        archiver.start(target(archiverProgramName()), {QStringLiteral("i")});
        QVERIFY(archiver.waitForFinished(30000));
        const QByteArray output = archiver.readAllStandardOutput();
        QCOMPARE(archiver.exitStatus(), QProcess::NormalExit);
        QVERIFY2(archiver.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("Codecs:") && output.contains("LZMA"), output.constData());
    }
}

void InstallerTest::checkFilesWhereNothingCanBeWritten()
{
    // Below a plain file no directory can be made, whoever runs the test.
    const QString file = runDir->filePath(QStringLiteral("a-file"));
    QVERIFY(writeFile(file, standIn));
    pairDir = file + QStringLiteral("/archiver");

    QStringList messages;
    QString failure;
    bool identical = true;
    {
        DebugCapture capture;
        identical = Zip7z::checkFiles(pairDir, &failure);
        messages = capture.messages();
    }

    // The check says so, naming the first file; both are tried.
    QVERIFY(!identical);
    QVERIFY2(failure.contains(target(archiverProgramName())), qPrintable(failure));
    QStringList expected;
    for (const QString &name : archiverFileNames())
        expected << quoted(target(name)) << quoted(QStringLiteral(":/exe/") + name)
                 << QStringLiteral("false");
    QCOMPARE(messages, expected);
    QCOMPARE(readFile(file), standIn);
}

void InstallerTest::extractRunsOnlyThePairItPlaced()
{
    // An archiver beside the program and one in the working directory that
    // leave a mark if they ever run; neither may run or change.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString ran = work.filePath(QStringLiteral("a stand-in ran"));
    const QByteArray script = "#!/bin/sh\ntouch '" + QFile::encodeName(ran) + "'\n";
    for (const QString &dir : {appDir, work.path()}) {
        QVERIFY(writeFile(dir + QLatin1Char('/') + archiverProgramName(), script));
        QVERIFY(QFile::setPermissions(dir + QLatin1Char('/') + archiverProgramName(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(writeFile(dir + QLatin1Char('/') + archiverLibraryName(), standIn));
    }
    QVERIFY(QDir::setCurrent(work.path()));
    const QMap<QString, QByteArray> appBefore = contentsBelow(appDir);
    const QMap<QString, QByteArray> workBefore = contentsBelow(work.path());

    const QString product = runDir->filePath(QStringLiteral("KELVANTIR.exe"));
    QVERIFY(writeFile(product, "the new product"));
    const QString archive = runDir->filePath(QStringLiteral("KELVANTIR_Installer_Ver_3.2.zip"));
    QProcess zip;
    zip.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-tzip"), archive, product});
    QVERIFY(zip.waitForFinished(60000) && zip.exitCode() == 0);
    QVERIFY(QFile::remove(product));

    const InstallPlan plan = installPlanFor(archive, QStringLiteral("KELVANTIR.exe"));
    QString outputText;
    QString failure;
    QVERIFY2(Zip7z::extract(archive, plan.destinationDir, plan.archiverDir, &outputText, &failure),
             qPrintable(failure));

    QCOMPARE(readFile(plan.productPath), QByteArray("the new product"));
    QVERIFY2(outputText.contains(QLatin1String("Everything is Ok")), qPrintable(outputText));
    QVERIFY(!QFile::exists(ran));
    QCOMPARE(contentsBelow(appDir), appBefore);
    QCOMPARE(contentsBelow(work.path()), workBefore);
    for (const QString &name : archiverFileNames())
        QVERIFY(readFile(plan.archiverDir + QLatin1Char('/') + name)
                == readFile(QStringLiteral(":/exe/") + name));
}

void InstallerTest::installPlan_data()
{
    QTest::addColumn<QString>("archivePath");
    QTest::addColumn<QString>("productExe");
    QTest::addColumn<QString>("destinationDir");
    QTest::addColumn<QString>("archiverDir");
    QTest::addColumn<QString>("productPath");

    // Blanks stay inside single arguments; nothing is quoted or split.
    // clang-format off
    QTest::newRow("drive path") << "D:/Temp/updater-a1/KELVANTIR_Installer_Ver_3.1.zip" << "KELVANTIR.exe" << "D:/Temp/updater-a1/KELVANTIR_Installer_Ver_3.1" << "D:/Temp/updater-a1/archiver" << "D:/Temp/updater-a1/KELVANTIR_Installer_Ver_3.1/KELVANTIR.exe";
    QTest::newRow("blanks") << "/home/a user/Temp Files/updater-b2/BrindleQuarry_Installer_Ver_2.0 beta.zip" << "BrindleQuarry.exe" << "/home/a user/Temp Files/updater-b2/BrindleQuarry_Installer_Ver_2.0 beta" << "/home/a user/Temp Files/updater-b2/archiver" << "/home/a user/Temp Files/updater-b2/BrindleQuarry_Installer_Ver_2.0 beta/BrindleQuarry.exe";
    // clang-format on
}

void InstallerTest::installPlan()
{
    QFETCH(QString, archivePath);
    QFETCH(QString, productExe);
    QFETCH(QString, destinationDir);
    QFETCH(QString, archiverDir);
    QFETCH(QString, productPath);

    const InstallPlan plan = installPlanFor(archivePath, productExe);
    QCOMPARE(plan.destinationDir, destinationDir);
    QCOMPARE(plan.archiverDir, archiverDir);
    QCOMPARE(plan.productPath, productPath);
    QCOMPARE(archiverArguments(archivePath, plan.destinationDir),
             (QStringList{QStringLiteral("x"), archivePath, QStringLiteral("-o") + destinationDir,
                          QStringLiteral("-aoa")}));
}

QTEST_GUILESS_MAIN(InstallerTest)
#include "test_installer.moc"
