// The sweep of what earlier runs left, and the lock a living run holds: the
// decisions by table, then one download directory of real directories.
#include "app/run_directory.h"
#include "app/stale_runs.h"
#include "app/sweep_rules.h"
#include "test_helpers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <unistd.h>
#include <utime.h>

Q_DECLARE_METATYPE(SweepAction)

namespace {

const char holdLockOption[] = "--hold-lock";
const QString installer = QStringLiteral("KELVANTIR_Installer_Ver_3.2.1.zip");
const QString olderInstaller = QStringLiteral("KELVANTIR_Installer_Ver_3.2.0.zip");
const QString record = QStringLiteral(".record");

// A second process of this program holds a real QLockFile until its stdin closes.
int holdLock(const char *path)
{
    QLockFile lock(QString::fromLocal8Bit(path));
    if (!lock.tryLock(0))
        return 1;
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) { }
    return 0;
}

std::unique_ptr<QProcess> startLockHolder(const QString &lockPath)
{
    auto holder = std::make_unique<QProcess>();
    holder->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(holdLockOption), lockPath});
    if (!holder->waitForReadyRead(10000) || holder->readAllStandardOutput() != "locked\n")
        return nullptr;
    return holder;
}

bool setModified(const QString &path, const QDateTime &time)
{
    const utimbuf times{time.toSecsSinceEpoch(), time.toSecsSinceEpoch()};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

QStringList entries(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                     QDir::Name);
}

} // namespace

class StaleRunsTest : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void runDirectoryNames_data();
    void runDirectoryNames();
    void partialPairs_data();
    void partialPairs();
    void lockHeldWhileTheRunLives();
    void sweepOfADownloadDirectory();
};

void StaleRunsTest::decision_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("directory");
    QTest::addColumn<bool>("owned");
    QTest::addColumn<bool>("lockFile");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("onlyDirectories");
    QTest::addColumn<bool>("old");
    QTest::addColumn<SweepAction>("action");
    const SweepAction keep = SweepAction::Keep, later = SweepAction::Later, remove = SweepAction::Remove;
    // clang-format off
    //                                                  named  dir    owned  lock   held   dirs   old
    QTest::newRow("killed run")                      << true  << true  << true  << true  << false << false << false << remove;
    QTest::newRow("live run")                        << true  << true  << true  << true  << true  << false << true  << keep;
    QTest::newRow("live run, only directories")      << true  << true  << true  << true  << true  << true  << true  << keep;
    QTest::newRow("killed in the unpack")            << true  << true  << true  << true  << false << false << false << remove;
    QTest::newRow("ended keeping a cut transfer")    << true  << true  << true  << false << false << false << false << remove;
    QTest::newRow("started product, young")          << true  << true  << true  << false << false << true  << false << later;
    QTest::newRow("started product, a day old")      << true  << true  << true  << false << false << true  << true  << remove;
    QTest::newRow("just made, lock not yet")         << true  << true  << true  << false << false << true  << false << later;
    QTest::newRow("another user's")                  << true  << true  << false << true  << false << false << true  << keep;
    QTest::newRow("a link named like a run")         << true  << false << false << false << false << false << true  << keep;
    QTest::newRow("not named like a run")            << false << true  << true  << true  << false << false << true  << keep;
    // clang-format on
}

void StaleRunsTest::decision()
{
    StaleRunFacts facts;
    QFETCH(bool, named);
    QFETCH(bool, directory);
    QFETCH(bool, owned);
    QFETCH(bool, lockFile);
    QFETCH(bool, held);
    QFETCH(bool, onlyDirectories);
    QFETCH(bool, old);
    QFETCH(SweepAction, action);
    facts.namedLikeRun = named;
    facts.realDirectory = directory;
    facts.ownedByUser = owned;
    facts.lockFilePresent = lockFile;
    facts.lockHeld = held;
    facts.onlyDirectories = onlyDirectories;
    facts.olderThanADay = old;
    QCOMPARE(sweepDecision(facts), action);
}

void StaleRunsTest::runDirectoryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isRun");
    // clang-format off
    QTest::newRow("letters")            << QStringLiteral("updater-aBcDeF") << true;
    QTest::newRow("digits")             << QStringLiteral("updater-12ab34") << true;
    QTest::newRow("five characters")    << QStringLiteral("updater-abcde") << false;
    QTest::newRow("seven characters")   << QStringLiteral("updater-abcdefg") << false;
    QTest::newRow("a dot")              << QStringLiteral("updater-abc.ef") << false;
    QTest::newRow("a letter not ASCII") << QStringLiteral("updater-abcdé1") << false;
    QTest::newRow("another prefix")     << QStringLiteral("Updater-abcdef") << false;
    QTest::newRow("the prefix alone")   << QStringLiteral("updater-") << false;
    // clang-format on
}

void StaleRunsTest::runDirectoryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, isRun);
    QCOMPARE(isRunDirectoryName(name), isRun);
}

void StaleRunsTest::partialPairs_data()
{
    QTest::addColumn<QStringList>("plainFiles");
    QTest::addColumn<QStringList>("installers");
    // clang-format off
    QTest::newRow("a pair")                 << QStringList{"download.txt", "I.zip", "I.zip.record"} << QStringList{"I.zip"};
    QTest::newRow("installer alone")        << QStringList{"I.zip"} << QStringList{};
    QTest::newRow("record alone")           << QStringList{"I.zip.record"} << QStringList{};
    QTest::newRow("two pairs")              << QStringList{"A.zip", "B.zip.record", "A.zip.record", "B.zip"} << QStringList{"A.zip", "B.zip"};
    QTest::newRow("no name before .zip")    << QStringList{".zip", ".zip.record"} << QStringList{};
    QTest::newRow("suffix in another case") << QStringList{"I.ZIP", "I.ZIP.record"} << QStringList{};
    QTest::newRow("record of a signature")  << QStringList{"I.zip.minisig", "I.zip.minisig.record"} << QStringList{};
    // clang-format on
}

void StaleRunsTest::partialPairs()
{
    QFETCH(QStringList, plainFiles);
    QFETCH(QStringList, installers);
    QCOMPARE(partialInstallers(plainFiles), installers);
}

void StaleRunsTest::lockHeldWhileTheRunLives()
{
    QTemporaryDir downloads;
    QString failure;
    auto run = RunDirectory::create(downloads.path(), &failure);
    QVERIFY2(run, qPrintable(failure));
    const QString lockPath = run->path() + QLatin1Char('/') + RunDirectory::lockFileName;
    QLockFile other(lockPath);
    other.setStaleLockTime(0);
    QVERIFY(!other.tryLock(0));

    const QString kept = run->path() + QStringLiteral("/KELVANTIR_Installer_Ver_3.2.1");
    QVERIFY(QDir().mkpath(kept));
    run->keep(kept);
    run.reset();
    // A kept installer is no live run: the lock goes with the run.
    QCOMPARE(entries(QFileInfo(kept).path()), QStringList{QFileInfo(kept).fileName()});
}

void StaleRunsTest::sweepOfADownloadDirectory()
{
    QTemporaryDir work;
    const QString downloads = work.filePath(QStringLiteral("downloads"));
    const QString outside = work.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(downloads) && QDir().mkpath(outside));
    QVERIFY(writeFile(outside + QStringLiteral("/precious.txt"), "the user's"));
    auto dir = [&](const QString &name) {
        const QString path = downloads + QLatin1Char('/') + name;
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QDateTime now = QDateTime::currentDateTime();

    QString failure;
    auto current = RunDirectory::create(downloads, &failure);
    QVERIFY2(current, qPrintable(failure));

    // Killed in the installer transfer: its lock left by a process that is gone,
    // an older cut transfer, junk, and links to what is not the run's.
    const QString killed = dir(QStringLiteral("updater-Ki11ed"));
    {
        auto holder = startLockHolder(killed + QStringLiteral("/run.lock"));
        QVERIFY(holder);
        holder->kill();
        QVERIFY(holder->waitForFinished());
    }
    QVERIFY(writeFile(killed + QLatin1Char('/') + olderInstaller, "older part"));
    QVERIFY(writeFile(killed + QLatin1Char('/') + olderInstaller + record, "older record"));
    QVERIFY(setModified(killed + QLatin1Char('/') + olderInstaller + record, now.addSecs(-600)));
    QVERIFY(writeFile(killed + QStringLiteral("/download.txt"), "listing"));
    QVERIFY(QDir().mkpath(killed + QStringLiteral("/archiver/Codecs")));
    QVERIFY(QFile::link(outside + QStringLiteral("/precious.txt"), killed + QStringLiteral("/link-to-file")));
    QVERIFY(QFile::link(outside, killed + QStringLiteral("/archiver/link-to-directory")));

    // Ended on a failed transfer, keeping the newer cut transfer: no lock.
    const QString ended = dir(QStringLiteral("updater-Ended0"));
    QVERIFY(writeFile(ended + QLatin1Char('/') + installer, "newer part"));
    QVERIFY(writeFile(ended + QLatin1Char('/') + installer + record, "newer record"));
    QVERIFY(setModified(ended + QLatin1Char('/') + installer + record, now.addSecs(-60)));

    // A live run: its lock held by another process.
    const QString live = dir(QStringLiteral("updater-Live00"));
    QVERIFY(writeFile(live + QLatin1Char('/') + installer, "live part"));
    QVERIFY(writeFile(live + QLatin1Char('/') + installer + record, "live record"));
    auto liveHolder = startLockHolder(live + QStringLiteral("/run.lock"));
    QVERIFY(liveHolder);

    // What started products run from: one two days old, one an hour old.
    const QString oldKept = dir(QStringLiteral("updater-01dKep"));
    QVERIFY(QDir().mkpath(oldKept + QStringLiteral("/KELVANTIR_Installer_Ver_3.1.0")));
    QVERIFY(writeFile(oldKept + QStringLiteral("/KELVANTIR_Installer_Ver_3.1.0/KELVANTIR.exe"), "3.1.0"));
    QVERIFY(setModified(oldKept, now.addDays(-2)));
    const QString youngKept = dir(QStringLiteral("updater-YngKep"));
    QVERIFY(QDir().mkpath(youngKept + QStringLiteral("/KELVANTIR_Installer_Ver_3.2.0")));
    QVERIFY(writeFile(youngKept + QStringLiteral("/KELVANTIR_Installer_Ver_3.2.0/KELVANTIR.exe"), "3.2.0"));
    QVERIFY(setModified(youngKept, now.addSecs(-3600)));

    // Not a run's: a longer name, a link named like a run, and (as root) another user's.
    const QString notRun = dir(QStringLiteral("updater-notarun"));
    QVERIFY(writeFile(notRun + QStringLiteral("/download.txt"), "kept"));
    QVERIFY(QFile::link(outside, downloads + QStringLiteral("/updater-Link00")));
    const bool asRoot = ::geteuid() == 0;
    const QString foreign = downloads + QStringLiteral("/updater-0ther0");
    if (asRoot) {
        dir(QStringLiteral("updater-0ther0"));
        QVERIFY(writeFile(foreign + QStringLiteral("/download.txt"), "theirs"));
        QVERIFY(setModified(foreign, now.addDays(-2)));
        QVERIFY(::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0);
    }
    const QStringList liveBefore = entries(live);

    sweepStaleRuns(downloads, current->path());

    QStringList left{QFileInfo(current->path()).fileName(), QStringLiteral("updater-Link00"),
                     QStringLiteral("updater-Live00"), QStringLiteral("updater-YngKep"),
                     QStringLiteral("updater-notarun")};
    if (asRoot)
        left.append(QStringLiteral("updater-0ther0"));
    left.sort();
    QCOMPARE(entries(downloads), left);
    // The newest cut transfer moved in as it was; the older one went with its run.
    QCOMPARE(entries(current->path()),
             (QStringList{installer, installer + record, QStringLiteral("run.lock")}));
    QCOMPARE(readFile(current->path() + QLatin1Char('/') + installer), QByteArray("newer part"));
    QCOMPARE(readFile(current->path() + QLatin1Char('/') + installer + record), QByteArray("newer record"));
    // Nothing reached through a link was touched.
    QCOMPARE(entries(outside), QStringList{QStringLiteral("precious.txt")});
    QCOMPARE(readFile(outside + QStringLiteral("/precious.txt")), QByteArray("the user's"));
    QCOMPARE(QFileInfo(outside + QStringLiteral("/precious.txt")).permissions() & QFile::WriteOwner,
             QFile::WriteOwner);
    QCOMPARE(QFileInfo(downloads + QStringLiteral("/updater-Link00")).symLinkTarget(), outside);
    // The live run's directory as it was, its lock still held.
    QCOMPARE(entries(live), liveBefore);
    QLockFile liveLock(live + QStringLiteral("/run.lock"));
    liveLock.setStaleLockTime(0);
    QVERIFY(!liveLock.tryLock(0));
    QCOMPARE(entries(youngKept), QStringList{QStringLiteral("KELVANTIR_Installer_Ver_3.2.0")});
    QCOMPARE(entries(notRun), QStringList{QStringLiteral("download.txt")});
    if (asRoot)
        QCOMPARE(entries(foreign), QStringList{QStringLiteral("download.txt")});

    liveHolder->closeWriteChannel();
    QVERIFY(liveHolder->waitForFinished());
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], holdLockOption) == 0) {
        QCoreApplication app(argc, argv);
        return holdLock(argv[2]);
    }
    QCoreApplication app(argc, argv);
    StaleRunsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_stale_runs.moc"
