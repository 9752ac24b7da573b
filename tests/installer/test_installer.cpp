#include "installer/archiver_names.h"
#include "installer/install_plan.h"
#include "installer/zip7z.h"
#include "test_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The archiver pair copied out of the compiled-in resources into the
// application directory, and the paths an installer archive leads to.
class InstallerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void checkFiles_data();
    void checkFiles();
    void checkFilesIgnoresTheWorkingDirectory();
    void checkFilesInReadOnlyApplicationDirectory();
    void installPlan_data();
    void installPlan();

private:
    QString target(const QString &name) const { return appDir + QLatin1Char('/') + name; }
    void removeArchiverFiles();

    QString appDir;
    QString startDir;
};

namespace {

// How the debug stream shows a text value.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

const QByteArray standIn("placed here before");

enum class Beside { Missing, StandIn, Identical, LastByteChanged, Link };

ino_t inode(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Name of the test that runs as an unprivileged user when the suite runs as root.
const char readOnlyTest[] = "checkFilesInReadOnlyApplicationDirectory";

} // namespace

Q_DECLARE_METATYPE(Beside)

void InstallerTest::initTestCase()
{
    appDir = QCoreApplication::applicationDirPath();
    startDir = QDir::currentPath();
}

void InstallerTest::init()
{
    removeArchiverFiles();
}

void InstallerTest::cleanup()
{
    QDir::setCurrent(startDir);
    removeArchiverFiles();
}

void InstallerTest::removeArchiverFiles()
{
    for (const QString &name : archiverFileNames())
        QFile::remove(target(name));
}

void InstallerTest::checkFiles_data()
{
    // What lies beside the program before the check, per file of the pair.
    QTest::addColumn<Beside>("program");
    QTest::addColumn<Beside>("library");
    // clang-format off
    QTest::newRow("neither present") << Beside::Missing << Beside::Missing;
    QTest::newRow("program left by another version") << Beside::StandIn << Beside::Missing;
    QTest::newRow("library left by another version") << Beside::Missing << Beside::StandIn;
    QTest::newRow("both planted") << Beside::StandIn << Beside::StandIn;
    QTest::newRow("both the compiled-in ones") << Beside::Identical << Beside::Identical;
    QTest::newRow("program of the same size, last byte changed") << Beside::LastByteChanged << Beside::Identical;
    QTest::newRow("library of the same size, last byte changed") << Beside::Identical << Beside::LastByteChanged;
    QTest::newRow("program is a link to another file") << Beside::Link << Beside::Identical;
    // clang-format on
}

void InstallerTest::checkFiles()
{
    QFETCH(Beside, program);
    QFETCH(Beside, library);
    const QMap<QString, Beside> beside{{archiverProgramName(), program}, {archiverLibraryName(), library}};
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString linkTarget = elsewhere.filePath(QStringLiteral("not-the-archiver"));
    QVERIFY(writeFile(linkTarget, standIn));
    QMap<QString, ino_t> inodes;
    for (const QString &name : archiverFileNames()) {
        switch (beside[name]) {
        case Beside::Missing:
            break;
        case Beside::StandIn:
            QVERIFY(writeFile(target(name), standIn));
            break;
        case Beside::Identical:
            QVERIFY(QFile::copy(QStringLiteral(":/exe/") + name, target(name)));
            QVERIFY(QFile::setPermissions(
                target(name), QFile::permissions(target(name)) | QFile::ExeOwner | QFile::WriteOwner));
            inodes[name] = inode(target(name));
            break;
        case Beside::LastByteChanged: {
            QByteArray bytes = readFile(QStringLiteral(":/exe/") + name);
            bytes.back() = char(bytes.back() ^ 0x01);
            QVERIFY(writeFile(target(name), bytes));
            QVERIFY(QFile::setPermissions(target(name), QFile::permissions(target(name)) | QFile::ExeOwner));
            break;
        }
        case Beside::Link:
            QVERIFY(QFile::link(linkTarget, target(name)));
            break;
        }
    }

    QStringList messages;
    QString failure;
    bool identical = false;
    {
        DebugCapture capture;
        identical = Zip7z::checkFiles(&failure);
        messages = capture.messages();
    }
    QVERIFY2(identical, qPrintable(failure));
    QVERIFY(failure.isEmpty());

    QStringList expected;
    for (const QString &name : archiverFileNames()) {
        expected << quoted(target(name));
        if (beside[name] != Beside::Identical)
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
        if (beside[name] == Beside::Identical)
            QCOMPARE(inode(target(name)), inodes[name]);
    }
    QCOMPARE(readFile(linkTarget), standIn);
    QVERIFY(QFileInfo(target(archiverProgramName())).isExecutable());

    // The placed pair works together: the program finds its codec library beside it.
    if (program != Beside::Identical && library != Beside::Identical) {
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

void InstallerTest::checkFilesIgnoresTheWorkingDirectory()
{
    // Archiver files in the working directory do not stand in for missing ones
    // beside the program, where the archiver is run from.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    for (const QString &name : archiverFileNames())
        QVERIFY(writeFile(elsewhere.filePath(name), standIn));
    QVERIFY(QDir::setCurrent(elsewhere.path()));

    QString failure;
    QVERIFY2(Zip7z::checkFiles(&failure), qPrintable(failure));

    for (const QString &name : archiverFileNames()) {
        QVERIFY(readFile(target(name)) == readFile(QStringLiteral(":/exe/") + name));
        QCOMPARE(readFile(elsewhere.filePath(name)), standIn);
    }
}

void InstallerTest::checkFilesInReadOnlyApplicationDirectory()
{
    // A program left by another version, placed while the directory is writable
    // (by root before the unprivileged run).
    if (QFileInfo(appDir).isWritable())
        QVERIFY(writeFile(target(archiverProgramName()), standIn));
    if (geteuid() == 0) {
        // Permissions do not hold root back: run this test again as nobody, for
        // whom the application directory (owned by root) is not writable.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("running as root and setpriv is missing: no way to lose write access to the directory");
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(setpriv,
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                     QLatin1String(readOnlyTest)});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        // 126/127: setpriv could not run the program (a path nobody may not enter).
        if (child.exitCode() == 126 || child.exitCode() == 127)
            QSKIP(qPrintable(QStringLiteral("the unprivileged user cannot run this test program: ")
                             + QString::fromLocal8Bit(output)));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : InstallerTest::checkFilesInReadOnlyApplicationDirectory"),
                 output.constData());
        return;
    }

    // An owner loses write access by its mode; put it back whatever happens.
    const QFileDevice::Permissions before = QFile::permissions(appDir);
    const bool owned = QFileInfo(appDir).isWritable();
    if (owned)
        QVERIFY(QFile::setPermissions(
            appDir,
            before & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther)));
    struct Restore
    {
        QString dir;
        QFileDevice::Permissions permissions;
        bool active;
        ~Restore()
        {
            if (active)
                QFile::setPermissions(dir, permissions);
        }
    } restore{appDir, before, owned};
    QVERIFY(!QFileInfo(appDir).isWritable());

    QStringList messages;
    QString failure;
    bool identical = true;
    {
        DebugCapture capture;
        identical = Zip7z::checkFiles(&failure);
        messages = capture.messages();
    }

    // Neither the missing library nor a replacement for the planted program
    // can be placed: the check says so, naming the first file.
    QVERIFY(!identical);
    QVERIFY2(failure.contains(target(archiverProgramName())), qPrintable(failure));
    QStringList expected;
    for (const QString &name : archiverFileNames())
        expected << quoted(target(name)) << quoted(QStringLiteral(":/exe/") + name)
                 << QStringLiteral("false");
    QCOMPARE(messages, expected);
    QCOMPARE(readFile(target(archiverProgramName())), standIn);
    QVERIFY(!QFile::exists(target(archiverLibraryName())));
}

void InstallerTest::installPlan_data()
{
    QTest::addColumn<QString>("archivePath");
    QTest::addColumn<QString>("productExe");
    QTest::addColumn<QString>("destinationDir");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("productPath");

    // clang-format off
    QTest::newRow("drive path") << QStringLiteral("D:/Temp/KELVANTIR_Installer_Ver_3.1.zip")
                                << QStringLiteral("KELVANTIR.exe")
                                << QStringLiteral("D:/Temp/KELVANTIR_Installer_Ver_3.1")
                                << QStringList{QStringLiteral("x"),
                                               QStringLiteral("D:/Temp/KELVANTIR_Installer_Ver_3.1.zip"),
                                               QStringLiteral("-oD:/Temp/KELVANTIR_Installer_Ver_3.1"),
                                               QStringLiteral("-aoa")}
                                << QStringLiteral("D:/Temp/KELVANTIR_Installer_Ver_3.1/KELVANTIR.exe");
    // Blanks stay inside single arguments; nothing is quoted or split.
    QTest::newRow("blanks") << QStringLiteral("/home/a user/Temp Files/BrindleQuarry_Installer_Ver_2.0 beta.zip")
                            << QStringLiteral("BrindleQuarry.exe")
                            << QStringLiteral("/home/a user/Temp Files/BrindleQuarry_Installer_Ver_2.0 beta")
                            << QStringList{QStringLiteral("x"),
                                           QStringLiteral("/home/a user/Temp Files/BrindleQuarry_Installer_Ver_2.0 beta.zip"),
                                           QStringLiteral("-o/home/a user/Temp Files/BrindleQuarry_Installer_Ver_2.0 beta"),
                                           QStringLiteral("-aoa")}
                            << QStringLiteral("/home/a user/Temp Files/BrindleQuarry_Installer_Ver_2.0 beta/BrindleQuarry.exe");
    // clang-format on
}

void InstallerTest::installPlan()
{
    QFETCH(QString, archivePath);
    QFETCH(QString, productExe);
    QFETCH(QString, destinationDir);
    QFETCH(QStringList, arguments);
    QFETCH(QString, productPath);

    const InstallPlan plan = installPlanFor(archivePath, productExe);
    QCOMPARE(plan.destinationDir, destinationDir);
    QCOMPARE(archiverArguments(archivePath, plan.destinationDir), arguments);
    QCOMPARE(plan.productPath, productPath);
}

QTEST_GUILESS_MAIN(InstallerTest)
#include "test_installer.moc"
