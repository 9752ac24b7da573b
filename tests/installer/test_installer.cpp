/*
 * Tests the installer side of the updater with real files and processes: Zip7z::checkFiles copying
 * the archiver program and its codec library out of the ":/exe/" resources into a directory,
 * Zip7z::extract unpacking an installer archive with only that placed pair, archive type detection
 * from an archive's first bytes, and the paths installPlanFor derives from an archive path. Before
 * each test function and data row, init makes a fresh temporary run directory and points pairDir
 * inside it. cleanup restores the working directory and removes any archiver files a test wrote
 * beside the test executable. Several tests build their archives with the system's "7z", so it
 * must be on the path. Debug output is captured so the exact messages checkFiles logs can be
 * compared.
 */
#include "rules/archive_type.h"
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
    void archiveType_data();
    void archiveType();
    void extractByType_data();
    void extractByType();
    void installPlan_data();
    void installPlan();

private:
    // Follows pairDir as it stands, so after checkFilesWhereNothingCanBeWritten reassigns pairDir,
    // the paths lie beneath the plain file.
    QString target(const QString &name) const { return pairDir + QLatin1Char('/') + name; }

    QString appDir;
    // Restored in cleanup, because extractRunsOnlyThePairItPlaced changes the working directory.
    QString startDir;
    // Replaced in init before each test and row; resetting the pointer deletes the previous
    // QTemporaryDir, which removes its directory.
    std::unique_ptr<QTemporaryDir> runDir;
    // A path only: init does not create it, so the row "directory not there yet" starts with
    // nothing there.
    QString pairDir;
};

namespace {

// How the debug stream shows a text value.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Content that stands for a file the check must not keep: a wrong archiver file, junk, or the
// target of a link.
const QByteArray standIn("placed here before");

// LastByteChanged keeps the size, so a size comparison alone cannot notice it. Link is a symlink
// to a file outside pairDir.
enum class Found { Missing, StandIn, Identical, LastByteChanged, Link };

ino_t inode(const QString &path)
{
    // Value-initialised, so no field is read uninitialised if stat fails.
    struct stat info
    {
    };
    // Gives 0 when stat fails; checkFiles compares inodes to prove a file was left in place rather
    // than rewritten.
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
        // Links map to their target, files to their bytes and directories to "dir", so comparing
        // two maps catches any added, removed or changed entry, hidden ones included.
        contents[entry.filePath()] = entry.isSymLink()
            ? QFile::encodeName(entry.symLinkTarget())
            : (entry.isFile() ? readFile(entry.filePath()) : "dir");
    }
    return contents;
}

} // namespace

// Needed before Found and ArchiveType can be QTest data columns.
Q_DECLARE_METATYPE(Found)
Q_DECLARE_METATYPE(ArchiveType)

namespace {

// Packs files (paths) into archive with the system's archiver as type ("zip", "7z", "gzip", "tar").
bool pack(const QString &type, const QString &archive, const QStringList &files)
{
    QProcess archiver;
    // With input from the null device, 7z can never sit waiting for an answer.
    archiver.setStandardInputFile(QProcess::nullDevice());
    archiver.start(QStringLiteral("7z"),
                   QStringList{QStringLiteral("a"), QStringLiteral("-t") + type, archive} + files);
    // False on a timeout after 60 s, on a crash, or on a nonzero exit code.
    return archiver.waitForFinished(60000) && archiver.exitStatus() == QProcess::NormalExit
        && archiver.exitCode() == 0;
}

} // namespace

void InstallerTest::initTestCase()
{
    // Captured once, before any test changes the working directory.
    appDir = QCoreApplication::applicationDirPath();
    startDir = QDir::currentPath();
}

void InstallerTest::init()
{
    // A new directory per row, so the files of one row never reach the next.
    runDir = std::make_unique<QTemporaryDir>();
    QVERIFY(runDir->isValid());
    pairDir = runDir->filePath(QStringLiteral("archiver"));
}

void InstallerTest::cleanup()
{
    // Restored first, so later relative paths resolve as they did at the start.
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
    // Both files already match, so checkFiles may neither rewrite nor log a copy for either of
    // them.
    QTest::newRow("both the compiled-in ones") << Found::Identical << Found::Identical;
    // Same size as the compiled-in program, so only a comparison of the contents can tell the two
    // apart.
    QTest::newRow("program of the same size, last byte changed") << Found::LastByteChanged << Found::Identical;
    QTest::newRow("library of the same size, last byte changed") << Found::Identical << Found::LastByteChanged;
    QTest::newRow("program is a link to another file") << Found::Link << Found::Identical;
    // clang-format on
}

void InstallerTest::checkFiles()
{
    QFETCH(Found, program);
    QFETCH(Found, library);
    // Keyed by file name, so the loops below can take the files in archiverFileNames order.
    const QMap<QString, Found> found{{archiverProgramName(), program}, {archiverLibraryName(), library}};
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString linkTarget = elsewhere.filePath(QStringLiteral("not-the-archiver"));
    QVERIFY(writeFile(linkTarget, standIn));
    // The directory is made only when some file is to be present, so the all-missing row makes
    // checkFiles create it.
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
            // The copy out of the resources comes out read-only; owner write and execute make it
            // look like a pair the updater placed itself.
            QVERIFY(QFile::setPermissions(
                target(name), QFile::permissions(target(name)) | QFile::ExeOwner | QFile::WriteOwner));
            inodes[name] = inode(target(name));
            break;
        case Found::LastByteChanged: {
            QByteArray bytes = readFile(QStringLiteral(":/exe/") + name);
            // Flips the lowest bit of the last byte, keeping the length.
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
        // The scope limits the capture to the messages logged during the check.
        DebugCapture capture;
        identical = Zip7z::checkFiles(pairDir, &failure);
        messages = capture.messages();
    }
    // Every row must end identical, whatever the directory held before.
    QVERIFY2(identical, qPrintable(failure));
    QVERIFY(failure.isEmpty());

    QStringList expected;
    for (const QString &name : archiverFileNames()) {
        // Each file logs its target path. A file that was not already identical also logs its
        // resource path and "true". For "program of another version" that gives six messages: the
        // program's target, ":/exe/" plus its name and "true", then the same three for the
        // library.
        expected << quoted(target(name));
        if (found[name] != Found::Identical)
            expected << quoted(QStringLiteral(":/exe/") + name) << QStringLiteral("true");
    }
    QCOMPARE(messages, expected);

    for (const QString &name : archiverFileNames()) {
        const QByteArray bytes = readFile(target(name));
        QVERIFY(!bytes.isEmpty());
        QVERIFY(bytes == readFile(QStringLiteral(":/exe/") + name));
        // The placed file also matches the archiver in the build tree at UPDATER_ARCHIVER_DIR.
        QVERIFY(bytes == readFile(QStringLiteral(UPDATER_ARCHIVER_DIR "/") + name));
        // A link found at the target must end up as a regular file.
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
        // Runs "i", which prints the archiver's information without touching any file; if the
        // library is not found, no LZMA codec is listed.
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
    // mkpath beneath a regular file fails, so neither file can be placed.
    pairDir = file + QStringLiteral("/archiver");

    QStringList messages;
    QString failure;
    // Starts true, so the test proves that checkFiles itself set it false.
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
    // The failed attempt leaves the plain file untouched.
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
    // Removed, so only the extraction can bring the product back.
    QVERIFY(QFile::remove(product));

    const InstallPlan plan = installPlanFor(archive, QStringLiteral("KELVANTIR.exe"));
    QString outputText;
    QString failure;
    QVERIFY2(Zip7z::extract(archive, plan.destinationDir, plan.archiverDir, &outputText, &failure),
             qPrintable(failure));

    QCOMPARE(readFile(plan.productPath), QByteArray("the new product"));
    QVERIFY2(outputText.contains(QLatin1String("Everything is Ok")), qPrintable(outputText));
    QVERIFY(!QFile::exists(ran));
    // Neither directory may change, down to hidden entries and links.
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
    // The destination is joined to "-o" as one argument with no blank in between, and the archive
    // path is passed as it is.
    QCOMPARE(archiverArguments(archivePath, plan.destinationDir, ArchiveType::SevenZip),
             (QStringList{QStringLiteral("x"), QStringLiteral("-t7z"), archivePath,
                          QStringLiteral("-o") + destinationDir, QStringLiteral("-aoa")}));
}

void InstallerTest::archiveType_data()
{
    QTest::addColumn<QByteArray>("firstBytes");
    QTest::addColumn<ArchiveType>("type");
    QTest::addColumn<QString>("archiverSwitch");

    // clang-format off
    QTest::newRow("zip, first entry's header") << QByteArray("PK\x03\x04\x14\x00", 6) << ArchiveType::Zip << "-tzip";
    QTest::newRow("7z") << QByteArray("7z\xBC\xAF\x27\x1C\x00\x04", 8) << ArchiveType::SevenZip << "-t7z";
    QTest::newRow("7z, signature only") << QByteArray("7z\xBC\xAF\x27\x1C", 6) << ArchiveType::SevenZip << "-t7z";
    QTest::newRow("7z signature cut short") << QByteArray("7z\xBC\xAF\x27", 5) << ArchiveType::Other << "";
    // A leading "PK" is not enough: only the row named for the first entry's header counts as Zip.
    QTest::newRow("zip holding nothing (end record only)") << QByteArray("PK\x05\x06\x00\x00", 6) << ArchiveType::Other << "";
    QTest::newRow("zip split marker") << QByteArray("PK\x07\x08PK", 6) << ArchiveType::Other << "";
    QTest::newRow("PK alone") << QByteArray("PK") << ArchiveType::Other << "";
    QTest::newRow("gzip") << QByteArray("\x1f\x8b\x08\x00\x00\x00", 6) << ArchiveType::Other << "";
    // The match is at the very start of the data, so "7z" found one byte in does not count.
    QTest::newRow("xz (begins with 7zXZ after one byte)") << QByteArray("\xFD""7zXZ\x00", 6) << ArchiveType::Other << "";
    // Anything behind an executable stub is Other, even when it holds an archive.
    QTest::newRow("executable with an archive behind it") << QByteArray("MZ\x90\x00\x03\x00", 6) << ArchiveType::Other << "";
    QTest::newRow("rar") << QByteArray("Rar!\x1a\x07", 6) << ArchiveType::Other << "";
    QTest::newRow("an HTML error page") << QByteArray("<html>") << ArchiveType::Other << "";
    // Empty input yields Other without failing.
    QTest::newRow("nothing") << QByteArray() << ArchiveType::Other << "";
    // clang-format on
}

void InstallerTest::archiveType()
{
    QFETCH(QByteArray, firstBytes);
    QFETCH(ArchiveType, type);
    QFETCH(QString, archiverSwitch);
    QCOMPARE(archiveTypeOf(firstBytes), type);
    // Other maps to an empty switch; the two known types map to "-tzip" and "-t7z".
    QCOMPARE(archiverTypeSwitch(type), archiverSwitch);
}

void InstallerTest::extractByType_data()
{
    QTest::addColumn<QString>("packedAs");
    QTest::addColumn<QString>("shownAs"); // the type the archiver reports; empty: refused before it runs

    // Saved as ".zip" whatever they are, as the program saves every installer.
    // clang-format off
    QTest::newRow("zip") << "zip" << "zip";
    QTest::newRow("7z, without the archiver's warning about the name") << "7z" << "7z";
    QTest::newRow("gzip of a long run of zeros") << "gzip" << "";
    QTest::newRow("tar") << "tar" << "";
    // A 7z archive that does not start at byte 0.
    QTest::newRow("7z behind an executable stub") << "stub+7z" << "";
    QTest::newRow("empty file") << "empty" << "";
    // clang-format on
}

void InstallerTest::extractByType()
{
    QFETCH(QString, packedAs);
    QFETCH(QString, shownAs);

    const QString product = runDir->filePath(QStringLiteral("KELVANTIR.exe"));
    QVERIFY(writeFile(product, "the new product"));
    // Inflated, this would take far more than the product: the archiver must never see it.
    const QString zeros = runDir->filePath(QStringLiteral("zeros"));
    // 16 * 1024 * 1024 = 16777216 zero bytes.
    QVERIFY(writeFile(zeros, QByteArray(16 * 1024 * 1024, '\0')));
    const QString archive = runDir->filePath(QStringLiteral("KELVANTIR_Installer_Ver_3.2.zip"));
    const QString packed = runDir->filePath(QStringLiteral("packed.bin"));
    if (packedAs == QLatin1String("empty")) {
        QVERIFY(writeFile(archive, QByteArray()));
    } else if (packedAs == QLatin1String("stub+7z")) {
        QVERIFY(pack(QStringLiteral("7z"), packed, {product}));
        // A 4-byte header plus 508 zero bytes puts the 7z archive at offset 512.
        QVERIFY(writeFile(archive, QByteArray("MZ\x90\x00", 4) + QByteArray(508, '\0') + readFile(packed)));
    } else {
        const QString member = packedAs == QLatin1String("gzip") ? zeros : product;
        QVERIFY(pack(packedAs, packed, {member}));
        // Renamed to the ".zip" name whatever its type, so extract must go by the bytes, not the
        // name.
        QVERIFY(QFile::rename(packed, archive));
    }
    QVERIFY(QFile::remove(product));
    QVERIFY(QFile::remove(zeros));

    const InstallPlan plan = installPlanFor(archive, QStringLiteral("KELVANTIR.exe"));
    QString outputText;
    QString failure;
    const bool unpacked = Zip7z::extract(archive, plan.destinationDir, plan.archiverDir, &outputText,
                                         &failure);

    // A refused archive leaves nothing behind: no failure output from the archiver and neither
    // directory made.
    if (shownAs.isEmpty()) {
        QVERIFY(!unpacked);
        QVERIFY2(failure.contains(QLatin1String("neither a zip nor a 7z archive")), qPrintable(failure));
        QVERIFY(outputText.isEmpty());
        // Nothing placed, nothing run, nothing unpacked.
        QVERIFY(!QFileInfo::exists(plan.archiverDir));
        QVERIFY(!QFileInfo::exists(plan.destinationDir));
        return;
    }
    QVERIFY2(unpacked, qPrintable(failure + outputText));
    QCOMPARE(readFile(plan.productPath), QByteArray("the new product"));
    // The archiver reports the type it was told, "Type = zip" or "Type = 7z", without a warning,
    // so extract passed the matching switch.
    QVERIFY2(outputText.contains(QStringLiteral("Type = ") + shownAs), qPrintable(outputText));
    QVERIFY2(!outputText.contains(QLatin1String("WARNING")), qPrintable(outputText));
}

// Uses a QCoreApplication, which initTestCase needs for applicationDirPath.
QTEST_GUILESS_MAIN(InstallerTest)
#include "test_installer.moc"
