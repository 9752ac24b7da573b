// The sweep of what earlier runs left, and the lock a living run holds: the
// decisions and limits by table, the lock against a second process, then
// download directories of real directories.
#include "app/run_directory.h"
#include "app/stale_runs.h"
#include "app/sweep_rules.h"
#include "lock/process_lock.h"
#include "test_helpers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

// Registers the sweep types with the meta-type system so that QTest data columns and QFETCH can
// carry them.
Q_DECLARE_METATYPE(SweepAction)
Q_DECLARE_METATYPE(SweepItem)
Q_DECLARE_METATYPE(SweepLimit)
Q_DECLARE_METATYPE(SweepLimits)

namespace {

// When main sees this as the first of two arguments, it runs the binary as a lock holder instead
// of running the tests.
const char holdLockOption[] = "--hold-lock";
// Two installer names that differ only in version, for the older and newer cut transfers.
const QString installer = QStringLiteral("KELVANTIR_Installer_Ver_3.2.1.zip");
const QString olderInstaller = QStringLiteral("KELVANTIR_Installer_Ver_3.2.0.zip");
// The same text as UpdateNames::partialRecordSuffix, written out here.
const QString record = QStringLiteral(".record");

// A second process of this program holds the lock until its stdin closes.
int holdLock(const char *path)
{
    // Returns 1 without printing when the lock is not taken, so startLockHolder sees no "locked"
    // line and gives nullptr.
    ProcessLock lock(QString::fromLocal8Bit(path));
    if (lock.tryLock() != ProcessLock::Attempt::Taken)
        return 1;
    std::fputs("locked\n", stdout);
    // Flushed so that the parent's waitForReadyRead sees the line while this process blocks on
    // stdin.
    std::fflush(stdout);
    char byte;
    // read returns 0 at end of file, which closeWriteChannel in the parent causes, and -1 on an
    // error; either one ends the wait, and the lock then goes with the ProcessLock.
    while (::read(STDIN_FILENO, &byte, 1) > 0) { }
    return 0;
}

std::unique_ptr<QProcess> startLockHolder(const QString &lockPath)
{
    auto holder = std::make_unique<QProcess>();
    // Starts this same binary with the option and the lock path, the form that main checks for
    // with argc == 3.
    holder->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(holdLockOption), lockPath});
    // Waits up to 10 s; anything but exactly "locked\n", such as an exit with status 1, counts as
    // no holder.
    if (!holder->waitForReadyRead(10000) || holder->readAllStandardOutput() != "locked\n")
        return nullptr;
    return holder;
}

bool setModified(const QString &path, const QDateTime &time)
{
    // Access and modification times both get the same whole seconds; anything below a second is
    // dropped.
    const utimbuf times{time.toSecsSinceEpoch(), time.toSecsSinceEpoch()};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

QStringList entries(const QString &directory)
{
    // Hidden and system entries are listed too, without "." and "..", sorted by name so results
    // compare with sorted lists.
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                     QDir::Name);
}

bool heldByAnother(const QString &lockPath)
{
    ProcessLock probe(lockPath);
    // Taken or Failed both give false: only Held means some other lock holds the file.
    return probe.tryLock() == ProcessLock::Attempt::Held;
}

// A directory named like a run, the user's only, as a killed run leaves it:
// two files and a lock file with contents (or none) but no holder.
QString killedRun(const QString &downloads, const QString &name, const QByteArray *lockContents)
{
    const QString path = downloads + QLatin1Char('/') + name;
    // mkpath creates the run directory and its archiver subdirectory in one call.
    QDir().mkpath(path + QStringLiteral("/archiver"));
    // Owner-only permissions, like the directories the other tests create for runs.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(path + QStringLiteral("/download.txt"), "listing");
    writeFile(path + QStringLiteral("/archiver/7z"), "archiver");
    // A null pointer leaves no lock file; a pointer to an empty array writes an empty one.
    if (lockContents)
        writeFile(path + QStringLiteral("/run.lock"), *lockContents);
    return path;
}

// Keeps, in order, the messages that contain start anywhere in them.
QStringList infoLines(const QStringList &messages, const QString &start)
{
    QStringList found;
    for (const QString &message : messages) {
        if (message.contains(start))
            found.append(message);
    }
    return found;
}

} // namespace

// QTest runs each private slot in turn; a slot named X_data fills the table of rows that slot X is
// run once for.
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
    void limits_data();
    void limits();
    void lockAgainstAnotherProcess();
    void lockInThisProcessAndItsFile();
    void lockHeldWhileTheRunLives();
    void runRemovesWhatItDoesNotKeepBeforeItLetsGo();
    void leftLockFiles_data();
    void leftLockFiles();
    void sweepOfADownloadDirectory();
    void boundedSweep_data();
    void boundedSweep();
    void treeDeeperThanAPath();
};

// Each column sets the StaleRunFacts field of the same meaning in decision().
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
    // A held lock keeps the directory whatever its age or contents.
    QTest::newRow("live run")                        << true  << true  << true  << true  << true  << false << true  << keep;
    QTest::newRow("live run, only directories")      << true  << true  << true  << true  << true  << true  << true  << keep;
    QTest::newRow("killed in the unpack")            << true  << true  << true  << true  << false << false << false << remove;
    // No lock file and more than directories: removed at any age.
    QTest::newRow("ended keeping a cut transfer")    << true  << true  << true  << false << false << false << false << remove;
    // Only directories and no lock: age decides, Later while young and Remove once a day old.
    QTest::newRow("started product, young")          << true  << true  << true  << false << false << true  << false << later;
    QTest::newRow("started product, a day old")      << true  << true  << true  << false << false << true  << true  << remove;
    // The same facts as the young started product, so the same answer: a directory made before its
    // lock exists is not removed.
    QTest::newRow("just made, lock not yet")         << true  << true  << true  << false << false << true  << false << later;
    // Another user's directory is kept even when old with an unheld lock file.
    QTest::newRow("another user's")                  << true  << true  << false << true  << false << false << true  << keep;
    // Not a real directory, so it is kept although it is named like a run.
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
    // Only the decision is checked; the facts are set by hand, with no file system involved.
    QCOMPARE(sweepDecision(facts), action);
}

// The rows accept "updater-" followed by exactly six ASCII letters or digits, the prefix in lower
// case.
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

// An installer counts only when its ".record" partner is listed too; the suffix match is
// case-sensitive, and a name must stand before ".zip".
void StaleRunsTest::partialPairs_data()
{
    QTest::addColumn<QStringList>("plainFiles");
    QTest::addColumn<QStringList>("installers");
    // clang-format off
    QTest::newRow("a pair")                 << QStringList{"download.txt", "I.zip", "I.zip.record"} << QStringList{"I.zip"};
    QTest::newRow("installer alone")        << QStringList{"I.zip"} << QStringList{};
    QTest::newRow("record alone")           << QStringList{"I.zip.record"} << QStringList{};
    // Given in mixed order, the two pairs are expected back as A then B.
    QTest::newRow("two pairs")              << QStringList{"A.zip", "B.zip.record", "A.zip.record", "B.zip"} << QStringList{"A.zip", "B.zip"};
    QTest::newRow("no name before .zip")    << QStringList{".zip", ".zip.record"} << QStringList{};
    QTest::newRow("suffix in another case") << QStringList{"I.ZIP", "I.ZIP.record"} << QStringList{};
    // A signature's record is no pair, since the record must follow a name ending in ".zip".
    QTest::newRow("record of a signature")  << QStringList{"I.zip.minisig", "I.zip.minisig.record"} << QStringList{};
    // clang-format on
}

void StaleRunsTest::partialPairs()
{
    QFETCH(QStringList, plainFiles);
    QFETCH(QStringList, installers);
    QCOMPARE(partialInstallers(plainFiles), installers);
}

// Rows sit on the boundaries of the default limits: one below a limit gives None, and reaching it
// gives that limit.
void StaleRunsTest::limits_data()
{
    QTest::addColumn<SweepItem>("item");
    QTest::addColumn<int>("names");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("ms");
    QTest::addColumn<SweepLimit>("limit");
    // Default-constructed, so equal to the SweepLimits() that limits() passes.
    const SweepLimits l; // what a run uses
    const SweepItem name = SweepItem::Name, run = SweepItem::Run, entry = SweepItem::Entry;
    // clang-format off
    //                                          item     names              runs                  removed                 ms
    QTest::newRow("fresh")                  << name  << 0               << 0                  << 0                    << 0                  << SweepLimit::None;
    QTest::newRow("last name")              << name  << l.namesRead - 1 << 0                  << 0                    << 0                  << SweepLimit::None;
    QTest::newRow("names used up")          << name  << l.namesRead     << 0                  << 0                    << 0                  << SweepLimit::Names;
    // The runs limit is tested with a Run item.
    QTest::newRow("runs used up")           << run   << 0               << l.runsLookedAt     << 0                    << 0                  << SweepLimit::Runs;
    QTest::newRow("entries used up")        << entry << 0               << 0                  << l.entriesRemoved     << 0                  << SweepLimit::Entries;
    // Used-up names stop the reading, never the removal of what was found.
    QTest::newRow("entry after the names")  << entry << l.namesRead     << l.runsLookedAt     << 0                    << 0                  << SweepLimit::None;
    QTest::newRow("name after the entries") << name  << 0               << 0                  << l.entriesRemoved     << 0                  << SweepLimit::None;
    // Cast because the column holds an int; time stops any item once the elapsed milliseconds
    // reach the limit.
    QTest::newRow("time, for a name")       << name  << 0               << 0                  << 0                    << int(l.milliseconds)     << SweepLimit::Time;
    QTest::newRow("time, for an entry")     << entry << 0               << 0                  << l.entriesRemoved     << int(l.milliseconds)     << SweepLimit::Time;
    // One millisecond short of the limit still gives None.
    QTest::newRow("just in time")           << run   << 0               << 0                  << 0                    << int(l.milliseconds) - 1 << SweepLimit::None;
    // clang-format on
}

void StaleRunsTest::limits()
{
    QFETCH(SweepItem, item);
    QFETCH(int, names);
    QFETCH(int, runs);
    QFETCH(int, removed);
    QFETCH(int, ms);
    QFETCH(SweepLimit, limit);
    // SweepCounts takes its fields in the order names, runs, removed, milliseconds.
    QCOMPARE(sweepLimitFor(item, SweepCounts{names, runs, removed, ms}, SweepLimits()), limit);
}

void StaleRunsTest::lockAgainstAnotherProcess()
{
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(QStringLiteral("run.lock"));
    auto holder = startLockHolder(lockPath);
    QVERIFY(holder);
    ProcessLock lock(lockPath);
    // A failed try leaves this object unlocked.
    QCOMPARE(lock.tryLock(), ProcessLock::Attempt::Held);
    QVERIFY(!lock.isLocked());

    // Killed, it cannot let go itself: the system does.
    holder->kill();
    QVERIFY(holder->waitForFinished());
    QVERIFY(QFile::exists(lockPath));
    // The holder's exit frees the lock, so the same object that saw Held now takes it.
    QCOMPARE(lock.tryLock(), ProcessLock::Attempt::Taken);
    // This process now holds the lock, so a new holder fails to take it, exits with 1, and
    // startLockHolder gives nullptr.
    QVERIFY(!startLockHolder(lockPath));
}

void StaleRunsTest::lockInThisProcessAndItsFile()
{
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(QStringLiteral("run.lock"));
    {
        ProcessLock first(lockPath);
        QCOMPARE(first.tryLock(), ProcessLock::Attempt::Taken);
        // Trying again on an object that already holds the lock gives Taken again.
        QCOMPARE(first.tryLock(), ProcessLock::Attempt::Taken);
        ProcessLock second(lockPath);
        // A second object in the same process gets Held, so the lock belongs to the object rather
        // than to the process.
        QCOMPARE(second.tryLock(), ProcessLock::Attempt::Held);
        first.unlock();
        // unlock() releases the lock and also removes its file.
        QVERIFY(!QFile::exists(lockPath));
        QCOMPARE(second.tryLock(), ProcessLock::Attempt::Taken);
        // unlockKeepingFile() releases but leaves the file, which another object can then lock.
        second.unlockKeepingFile();
        QVERIFY(QFile::exists(lockPath));
        QCOMPARE(first.tryLock(), ProcessLock::Attempt::Taken);
    }
    // Let go and removed when it goes.
    QVERIFY(!QFile::exists(lockPath));

    // A link is never followed: its target is neither made nor locked.
    const QString target = dir.filePath(QStringLiteral("target"));
    // The lock path is made a link to a target that does not exist.
    QVERIFY(QFile::link(target, lockPath));
    ProcessLock throughLink(lockPath);
    QCOMPARE(throughLink.tryLock(), ProcessLock::Attempt::Failed);
    QVERIFY(!throughLink.errorString().isEmpty());
    QVERIFY(!QFile::exists(target));
    QVERIFY(QFileInfo(lockPath).isSymLink());

    // A lock path whose directory does not exist gives Failed.
    ProcessLock noDirectory(dir.filePath(QStringLiteral("missing/run.lock")));
    QCOMPARE(noDirectory.tryLock(), ProcessLock::Attempt::Failed);
}

void StaleRunsTest::lockHeldWhileTheRunLives()
{
    QTemporaryDir downloads;
    QString failure;
    // create() takes the run's lock at once, which a probe from this process then sees as Held.
    auto run = RunDirectory::create(downloads.path(), &failure);
    QVERIFY2(run, qPrintable(failure));
    const QString lockPath = run->path() + QLatin1Char('/') + RunDirectory::lockFileName;
    QVERIFY(heldByAnother(lockPath));

    const QString kept = run->path() + QStringLiteral("/KELVANTIR_Installer_Ver_3.2.1");
    QVERIFY(QDir().mkpath(kept));
    // keep() is called before the run is destroyed, so the kept directory survives reset().
    run->keep(kept);
    run.reset();
    // A kept installer is no live run: the lock goes with the run.
    QCOMPARE(entries(QFileInfo(kept).path()), QStringList{QFileInfo(kept).fileName()});
}

void StaleRunsTest::runRemovesWhatItDoesNotKeepBeforeItLetsGo()
{
    // Another run's sweep that finds the directory unlocked removes all of it,
    // the installer a started product runs from included; so by the time the
    // lock file goes, only what is kept may be left. The kernel tells the
    // order of the removals.
    QTemporaryDir downloads;
    QString failure;
    auto run = RunDirectory::create(downloads.path(), &failure);
    QVERIFY2(run, qPrintable(failure));
    const QString kept = run->path() + QStringLiteral("/KELVANTIR_Installer_Ver_3.2.1");
    QVERIFY(QDir().mkpath(kept));
    QVERIFY(writeFile(kept + QStringLiteral("/KELVANTIR.exe"), "3.2.1"));
    run->keep(kept);
    QVERIFY(writeFile(run->path() + QStringLiteral("/download.txt"), "listing"));
    QVERIFY(writeFile(run->path() + QStringLiteral("/KELVANTIR_Installer_Ver_3.2.1.zip"), "archive"));
    QVERIFY(QDir().mkpath(run->path() + QStringLiteral("/archiver/Codecs")));

    // Non-blocking, so once the queued events are read, read() returns -1 and the loop below ends.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // IN_MOVED_FROM counts entries moved out of the directory as well as deleted ones; inotify
    // reports only direct children of the watched directory.
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(run->path()).constData(), IN_DELETE | IN_MOVED_FROM)
            >= 0);
    // The run directory's cleanup runs inside this reset, so all its events are queued before the
    // reads.
    run.reset();

    QStringList gone;
    // Aligned for inotify_event so that the records can be read in place.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (char *at = buffer; at < buffer + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            // Only events with a name, which is an entry of the watched directory, are recorded.
            if (event->len > 0)
                gone.append(QString::fromLocal8Bit(event->name));
            // Each record is its fixed header followed by len bytes of name, padding included.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    QVERIFY2(gone.contains(QStringLiteral("run.lock")), qPrintable(gone.join(QLatin1Char(' '))));
    // The lock file must be the last entry to go, after everything that is not kept.
    QCOMPARE(gone.last(), QStringLiteral("run.lock"));
    for (const QString &name :
         {QStringLiteral("download.txt"), QStringLiteral("KELVANTIR_Installer_Ver_3.2.1.zip"),
          QStringLiteral("archiver")})
        QVERIFY2(gone.contains(name), qPrintable(name));
    QCOMPARE(entries(QFileInfo(kept).path()), QStringList{QFileInfo(kept).fileName()});
}

void StaleRunsTest::leftLockFiles_data()
{
    // What a run killed at any moment, or a power cut, leaves in its lock
    // file: none of it keeps the directory, only a live holder does.
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("swept");
    // Contents that name this very process, which is alive, in the lock file.
    const QByteArray livePid = QByteArray::number(QCoreApplication::applicationPid()) + "\nupdater\nhost\n";
    // clang-format off
    QTest::newRow("empty")                           << QByteArray()           << 0600 << false << true;
    QTest::newRow("cut short")                       << QByteArray("12")       << 0600 << false << true;
    QTest::newRow("not text")                        << QByteArray("\xff\0\x01", 3) << 0600 << false << true;
    QTest::newRow("naming a process that lives")     << livePid                << 0600 << false << true;
    // Mode 0000 on the lock file does not keep the directory.
    QTest::newRow("no permissions")                  << QByteArray()           << 0000 << false << true;
    QTest::newRow("held by a live run")              << QByteArray()           << 0600 << true  << false;
    // clang-format on
}

void StaleRunsTest::leftLockFiles()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, mode);
    QFETCH(bool, held);
    QFETCH(bool, swept);
    QTemporaryDir downloads;
    QString failure;
    // The current run is made first and passed to the sweep.
    auto current = RunDirectory::create(downloads.path(), &failure);
    QVERIFY2(current, qPrintable(failure));
    const QString left = killedRun(downloads.path(), QStringLiteral("updater-Left00"), &contents);
    const QString lockPath = left + QStringLiteral("/run.lock");
    // The mode is set before any holder starts, so the held row uses 0600 so that the holder can
    // open the file.
    QVERIFY(::chmod(QFile::encodeName(lockPath).constData(), mode) == 0);
    std::unique_ptr<QProcess> holder;
    if (held) {
        holder = startLockHolder(lockPath);
        QVERIFY(holder);
    }

    sweepStaleRuns(downloads.path(), current->path());
    QCOMPARE(QFileInfo::exists(left), !swept);
    if (holder) {
        // A held directory is left whole, lock file included.
        QCOMPARE(entries(left),
                 (QStringList{QStringLiteral("archiver"), QStringLiteral("download.txt"),
                              QStringLiteral("run.lock")}));
        // Closing the holder's stdin ends its read loop, so it exits and lets go of the lock.
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished());
    }
}

void StaleRunsTest::sweepOfADownloadDirectory()
{
    QTemporaryDir work;
    const QString downloads = work.filePath(QStringLiteral("downloads"));
    const QString outside = work.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(downloads) && QDir().mkpath(outside));
    QVERIFY(writeFile(outside + QStringLiteral("/precious.txt"), "the user's"));
    // Makes an owner-only directory under downloads and returns its path.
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
    // The record of the older cut transfer is ten minutes old, and that of Ended0 below one
    // minute, so Ended0's pair is the newer one.
    QVERIFY(setModified(killed + QLatin1Char('/') + olderInstaller + record, now.addSecs(-600)));
    QVERIFY(writeFile(killed + QStringLiteral("/download.txt"), "listing"));
    QVERIFY(QDir().mkpath(killed + QStringLiteral("/archiver/Codecs")));
    // One link to a file outside, and one link to the outside directory inside the archiver tree.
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
    // Set after the subdirectory is made, since adding an entry updates the directory's
    // modification time.
    QVERIFY(setModified(oldKept, now.addDays(-2)));
    const QString youngKept = dir(QStringLiteral("updater-YngKep"));
    QVERIFY(QDir().mkpath(youngKept + QStringLiteral("/KELVANTIR_Installer_Ver_3.2.0")));
    QVERIFY(writeFile(youngKept + QStringLiteral("/KELVANTIR_Installer_Ver_3.2.0/KELVANTIR.exe"), "3.2.0"));
    QVERIFY(setModified(youngKept, now.addSecs(-3600)));

    // Not a run's: a longer name, a link named like a run, and (as root) another user's.
    const QString notRun = dir(QStringLiteral("updater-notarun"));
    QVERIFY(writeFile(notRun + QStringLiteral("/download.txt"), "kept"));
    // A link at the top level of downloads, named like a run and pointing outside.
    QVERIFY(QFile::link(outside, downloads + QStringLiteral("/updater-Link00")));
    const bool asRoot = ::geteuid() == 0;
    const QString foreign = downloads + QStringLiteral("/updater-0ther0");
    if (asRoot) {
        dir(QStringLiteral("updater-0ther0"));
        QVERIFY(writeFile(foreign + QStringLiteral("/download.txt"), "theirs"));
        QVERIFY(setModified(foreign, now.addDays(-2)));
        // Only root can give the directory to another user and group.
        QVERIFY(::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0);
    }
    // Taken before the sweep, so that the live run's directory can be compared as it was.
    const QStringList liveBefore = entries(live);

    sweepStaleRuns(downloads, current->path());

    // Killed, Ended0 and the two-day-old kept run are expected gone; these are the names that must
    // stay.
    QStringList left{QFileInfo(current->path()).fileName(), QStringLiteral("updater-Link00"),
                     QStringLiteral("updater-Live00"), QStringLiteral("updater-YngKep"),
                     QStringLiteral("updater-notarun")};
    if (asRoot)
        left.append(QStringLiteral("updater-0ther0"));
    // Sorted to match the name order that entries() returns.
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
    // The outside file still has its owner write permission.
    QCOMPARE(QFileInfo(outside + QStringLiteral("/precious.txt")).permissions() & QFile::WriteOwner,
             QFile::WriteOwner);
    // The link itself remains, still pointing at the outside directory.
    QCOMPARE(QFileInfo(downloads + QStringLiteral("/updater-Link00")).symLinkTarget(), outside);
    // The live run's directory as it was, its lock still held.
    QCOMPARE(entries(live), liveBefore);
    QVERIFY(heldByAnother(live + QStringLiteral("/run.lock")));
    // The young started product's directory is left as it was.
    QCOMPARE(entries(youngKept), QStringList{QStringLiteral("KELVANTIR_Installer_Ver_3.2.0")});
    QCOMPARE(entries(notRun), QStringList{QStringLiteral("download.txt")});
    if (asRoot)
        QCOMPARE(entries(foreign), QStringList{QStringLiteral("download.txt")});

    // Releases the live run's holder so that it exits before the directories go.
    liveHolder->closeWriteChannel();
    QVERIFY(liveHolder->waitForFinished());
}

void StaleRunsTest::boundedSweep_data()
{
    // Three killed runs, each with two entries besides its lock, among
    // twenty names of other things.
    QTest::addColumn<SweepLimits>("limits");
    QTest::addColumn<int>("removedAtLeast");
    QTest::addColumn<int>("removedAtMost");
    QTest::addColumn<QString>("stop");
    // Time enough for a loaded machine, but in the row about time.
    SweepLimits none;
    none.milliseconds = 60000;
    SweepLimits names = none;
    names.namesRead = 5;
    SweepLimits runs = none;
    runs.runsLookedAt = 1;
    SweepLimits entriesOfOne = none;
    entriesOfOne.entriesRemoved = 3;
    SweepLimits noTime = none;
    noTime.milliseconds = 0;
    // clang-format off
    QTest::newRow("within the limits")   << none         << 3 << 3 << QString();
    // Which names come first is the file system's order.
    QTest::newRow("five names")          << names        << 0 << 3 << QStringLiteral("stopped at its limit of 5 names read");
    // One run looked at lets exactly one go.
    QTest::newRow("one run")             << runs         << 1 << 1 << QStringLiteral("stopped at its limit of 1 directories named like a run");
    // By the rows, three entries removed lets exactly one run go.
    QTest::newRow("three entries")       << entriesOfOne << 1 << 1 << QStringLiteral("stopped at its limit of 3 entries removed");
    // With no time, nothing is removed.
    QTest::newRow("no time")             << noTime       << 0 << 0 << QStringLiteral("stopped at its limit of 0 ms");
    // clang-format on
}

void StaleRunsTest::boundedSweep()
{
    QFETCH(SweepLimits, limits);
    QFETCH(int, removedAtLeast);
    QFETCH(int, removedAtMost);
    QFETCH(QString, stop);
    QTemporaryDir downloads;
    QString failure;
    auto current = RunDirectory::create(downloads.path(), &failure);
    QVERIFY2(current, qPrintable(failure));
    const QByteArray noContents;
    QStringList runs;
    for (const char *name : {"updater-Bound1", "updater-Bound2", "updater-Bound3"})
        runs.append(killedRun(downloads.path(), QString::fromLatin1(name), &noContents));
    for (int i = 0; i < 20; ++i)
        QVERIFY(writeFile(downloads.filePath(QStringLiteral("other-%1").arg(i)), "not a run's"));

    QStringList messages;
    {
        // Collects the debug messages written while it exists; messages are read before it goes.
        DebugCapture capture;
        sweepStaleRuns(downloads.path(), current->path(), limits);
        messages = capture.messages();
    }
    const auto removed = std::count_if(runs.begin(), runs.end(),
                                       [](const QString &run) { return !QFileInfo::exists(run); });
    // The count is printed when it falls outside the row's range.
    QVERIFY2(removed >= removedAtLeast && removed <= removedAtMost, qPrintable(QString::number(removed)));
    // Said once, with how many it left.
    const QStringList said = infoLines(messages, QStringLiteral("The sweep of what earlier runs left"));
    if (stop.isEmpty()) {
        // Within the limits, the stop is not reported at all.
        QCOMPARE(said, QStringList());
        return;
    }
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(stop), qPrintable(said.first()));
    QVERIFY2(said.first().contains(QStringLiteral("left for a later run: ")), qPrintable(said.first()));
    // Whatever was begun and left keeps its lock file, and the next sweep
    // without limits finishes the job.
    for (const QString &run : runs) {
        // A run left unfinished keeps its lock file, so the next sweep still finds a killed run
        // there.
        if (QFileInfo::exists(run))
            QVERIFY2(QFileInfo::exists(run + QStringLiteral("/run.lock")), qPrintable(run));
    }
    // The default limits, under which all three runs are removed.
    sweepStaleRuns(downloads.path(), current->path());
    for (const QString &run : runs)
        QVERIFY2(!QFileInfo::exists(run), qPrintable(run));
}

void StaleRunsTest::treeDeeperThanAPath()
{
    // Deeper than the longest path the system takes: made, as it only can
    // be, one directory at a time relative to the last.
    QTemporaryDir downloads;
    QString failure;
    auto current = RunDirectory::create(downloads.path(), &failure);
    QVERIFY2(current, qPrintable(failure));
    const QByteArray noContents;
    const QString deep = killedRun(downloads.path(), QStringLiteral("updater-Deep00"), &noContents);
    // A directory descriptor, so that each level can be made relative to the last instead of by a
    // full path.
    int at = ::open(QFile::encodeName(deep).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(at >= 0);
    const QByteArray name(200, 'd');
    // Each level adds 201 bytes to the path; with a PATH_MAX of 4096 that gives 4096 / 201 + 2 =
    // 22 levels, 4422 bytes, longer than a path can be.
    const int levels = PATH_MAX / (name.size() + 1) + 2;
    for (int level = 0; level < levels; ++level) {
        QVERIFY(::mkdirat(at, name.constData(), 0700) == 0);
        // The next level is opened before the last is closed, so only one descriptor stays open.
        const int next = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        QVERIFY(next >= 0);
        at = next;
    }
    // Creates an empty file at the bottom and closes it at once.
    QVERIFY(::close(::openat(at, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0600)) == 0);
    ::close(at);

    // Depth alone is what this is about: time enough for a loaded machine.
    SweepLimits limits;
    limits.milliseconds = 60000;
    QStringList messages;
    {
        DebugCapture capture;
        sweepStaleRuns(downloads.path(), current->path(), limits);
        messages = capture.messages();
    }
    // The captured messages are printed if the deep tree is still there.
    QVERIFY2(!QFileInfo::exists(deep), qPrintable(messages.join(QLatin1Char('\n'))));
    // Nothing but the current run is left in downloads.
    QCOMPARE(entries(downloads.path()), QStringList{QFileInfo(current->path()).fileName()});
}

int main(int argc, char *argv[])
{
    // Started by startLockHolder: this process only holds the lock and runs no tests.
    if (argc == 3 && qstrcmp(argv[1], holdLockOption) == 0) {
        QCoreApplication app(argc, argv);
        return holdLock(argv[2]);
    }
    QCoreApplication app(argc, argv);
    StaleRunsTest test;
    // Runs the private slots of the test object with the command-line arguments.
    return QTest::qExec(&test, argc, argv);
}

#include "test_stale_runs.moc"
