#include "publish/staged_writes.h"

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

// Files renamed into place and removed together: all of them, or the
// directory exactly as it was when one rename fails on a real fault half way.
class StagedWritesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void placesEverything();
    void failedRenamePutsBack_data();
    void failedRenamePutsBack();
    void linksAreNeverWrittenThrough_data();
    void linksAreNeverWrittenThrough();
};

namespace {

struct Entry
{
    QByteArray bytes;
    QFileDevice::Permissions permissions;
    bool isDir;
    QDateTime modified;
    bool operator==(const Entry &other) const
    {
        return bytes == other.bytes && permissions == other.permissions && isDir == other.isDir
            && modified == other.modified;
    }
};

// Every entry of dir, hidden ones included; permissions as owner, group and
// others (the user bits repeat the owner's for whoever runs the test).
QMap<QString, Entry> snapshot(const QString &dir)
{
    QMap<QString, Entry> entries;
    const QFileInfoList infos = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                        | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : infos) {
        QFile file(info.filePath());
        QByteArray bytes;
        if (info.isFile() && file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        const QFileDevice::Permissions userBits = QFileDevice::ReadUser | QFileDevice::WriteUser
            | QFileDevice::ExeUser;
        entries.insert(info.fileName(),
                       {bytes, info.permissions() & ~userBits, info.isDir(), info.lastModified()});
    }
    return entries;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions groupReads = ownerOnly | QFileDevice::ReadGroup;

// A directory holding a replaced file and another, an old release to remove,
// and the archive to copy in.
void makeDirectory(const QTemporaryDir &dir)
{
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("index.html")), "old index\n"));
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("index.html")), groupReads));
    QFile index(dir.filePath(QStringLiteral("index.html")));
    QVERIFY(index.open(QIODevice::ReadWrite));
    QVERIFY(index.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    index.close();
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("changelist.txt")), "old changelist\n"));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("archive.7z")), QByteArray(3 * 1024 * 1024 + 5, 'a')));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("old.exe")), "old installer\n"));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("old.exe.minisig")), "old signature\n"));
}

// The writes of a release: new installer and signature, replaced index page
// and changelist, a replacement for a name not there before, and an old
// release removed (one file early, one last).
QString stageRelease(const QTemporaryDir &dir, StagedWrites *writes)
{
    QByteArray digest;
    QString failure = writes->addNewCopy(dir.filePath(QStringLiteral("installer.exe")),
                                         dir.filePath(QStringLiteral("archive.7z")),
                                         StagedWrites::readableByAll(), &digest);
    if (failure.isEmpty())
        failure = writes->addRemoval(dir.filePath(QStringLiteral("old.exe")));
    if (failure.isEmpty())
        failure = writes->addNew(dir.filePath(QStringLiteral("installer.exe.minisig")), "signature\n",
                                 StagedWrites::readableByAll());
    if (failure.isEmpty())
        failure = writes->addReplacement(dir.filePath(QStringLiteral("index.html")), "new index\n");
    if (failure.isEmpty())
        failure = writes->addReplacement(dir.filePath(QStringLiteral("changelist.txt")), "new changelist\n");
    if (failure.isEmpty())
        failure = writes->addReplacement(dir.filePath(QStringLiteral("notes.txt")), "new notes\n");
    if (failure.isEmpty())
        failure = writes->addRemoval(dir.filePath(QStringLiteral("old.exe.minisig")));
    return failure;
}

} // namespace

void StagedWritesTest::initTestCase()
{
    QVERIFY(sodium_init() >= 0);
}

void StagedWritesTest::placesEverything()
{
    QTemporaryDir dir;
    makeDirectory(dir);
    StagedWrites writes;
    QCOMPARE(stageRelease(dir, &writes), QString());
    QStringList notPutBack;
    QCOMPARE(writes.commit(&notPutBack), QString());

    const QMap<QString, Entry> after = snapshot(dir.path());
    // Nothing else: no temporary file, kept copy or removed file is left.
    QCOMPARE(after.keys(),
             QStringList({QStringLiteral("archive.7z"), QStringLiteral("changelist.txt"),
                          QStringLiteral("index.html"), QStringLiteral("installer.exe"),
                          QStringLiteral("installer.exe.minisig"), QStringLiteral("notes.txt")}));
    QCOMPARE(after[QStringLiteral("installer.exe")].bytes, after[QStringLiteral("archive.7z")].bytes);
    QCOMPARE(after[QStringLiteral("installer.exe")].permissions, StagedWrites::readableByAll());
    QCOMPARE(after[QStringLiteral("index.html")].bytes, QByteArray("new index\n"));
    // A replaced file keeps its permissions.
    QCOMPARE(after[QStringLiteral("index.html")].permissions, groupReads);
    QCOMPARE(after[QStringLiteral("notes.txt")].bytes, QByteArray("new notes\n"));
}

void StagedWritesTest::failedRenamePutsBack_data()
{
    QTest::addColumn<QString>("taken");  // the name taken after staging, before the commit
    QTest::addColumn<bool>("directory"); // by a directory, else by a file of someone else's

    // clang-format off
    QTest::newRow("directory in the way of a new file") << "installer.exe.minisig" << true;
    QTest::newRow("new file's name taken by a file") << "installer.exe.minisig" << false;
    QTest::newRow("directory in the way of a replaced file") << "changelist.txt" << true;
    QTest::newRow("directory in the way of the last new file") << "notes.txt" << true;
    QTest::newRow("directory in the way of a removed file") << "old.exe.minisig" << true;
    // clang-format on
}

void StagedWritesTest::failedRenamePutsBack()
{
    QFETCH(QString, taken);
    QFETCH(bool, directory);

    QTemporaryDir dir;
    makeDirectory(dir);
    StagedWrites writes;
    QCOMPARE(stageRelease(dir, &writes), QString());
    const QString takenPath = dir.filePath(taken);
    const bool wasFile = QFileInfo(takenPath).isFile();
    QFile::remove(takenPath);
    if (directory) {
        QVERIFY(QDir(dir.path()).mkdir(taken));
        QVERIFY(writeBytes(dir.filePath(taken + QStringLiteral("/inside")), "someone's\n"));
    } else {
        QVERIFY(writeBytes(takenPath, "someone's\n"));
    }
    const QMap<QString, Entry> before = snapshot(dir.path());

    QStringList notPutBack;
    const QString failure = writes.commit(&notPutBack);
    QVERIFY2(failure.contains(takenPath), qPrintable(failure));
    QCOMPARE(notPutBack, QStringList());
    const QMap<QString, Entry> after = snapshot(dir.path());
    QCOMPARE(after.keys(), before.keys());
    for (const QString &name : before.keys())
        QVERIFY2(after[name] == before[name], qPrintable(name));

    // Nothing is left staged; once the name is free again the same writes succeed.
    if (directory)
        QVERIFY(QDir(takenPath).removeRecursively());
    else
        QVERIFY(QFile::remove(takenPath));
    if (wasFile)
        QVERIFY(writeBytes(takenPath, "again\n"));
    QCOMPARE(stageRelease(dir, &writes), QString());
    QCOMPARE(writes.commit(&notPutBack), QString());
    QCOMPARE(snapshot(dir.path())[QStringLiteral("changelist.txt")].bytes, QByteArray("new changelist\n"));
}

void StagedWritesTest::linksAreNeverWrittenThrough_data()
{
    QTest::addColumn<QString>("name");   // made a link to a file outside the directory
    QTest::addColumn<bool>("dangling");  // the file it points to is not there (yet)
    QTest::addColumn<bool>("atStaging"); // the link is there when staging, else put there before the commit

    // clang-format off
    QTest::newRow("replaced file is a link") << "index.html" << false << true;
    QTest::newRow("replaced file made a link after staging") << "changelist.txt" << false << false;
    QTest::newRow("replacement's new name is a dangling link") << "notes.txt" << true << true;
    QTest::newRow("new file's name is a dangling link") << "installer.exe.minisig" << true << true;
    QTest::newRow("new file's name made a dangling link after staging") << "installer.exe.minisig" << true << false;
    // clang-format on
}

// In a directory others can write, a link planted at a name the writes use
// never gets a file outside written, made or read into the directory.
void StagedWritesTest::linksAreNeverWrittenThrough()
{
    QFETCH(QString, name);
    QFETCH(bool, dangling);
    QFETCH(bool, atStaging);

    QTemporaryDir dir;
    QTemporaryDir outside;
    makeDirectory(dir);
    const QString target = outside.filePath(dangling ? QStringLiteral("made-through-the-link")
                                                     : QStringLiteral("someone's file"));
    if (!dangling)
        QVERIFY(writeBytes(target, "outside the directory\n"));
    const QMap<QString, Entry> outsideBefore = snapshot(outside.path());
    auto plant = [&] {
        QFile::remove(dir.filePath(name));
        return QFile::link(target, dir.filePath(name));
    };

    if (atStaging)
        QVERIFY(plant());
    StagedWrites writes;
    QString failure = stageRelease(dir, &writes);
    if (failure.isEmpty()) {
        QVERIFY(!atStaging);
        QVERIFY(plant());
        const QMap<QString, Entry> before = snapshot(dir.path());
        QStringList notPutBack;
        failure = writes.commit(&notPutBack);
        QCOMPARE(notPutBack, QStringList());
        QCOMPARE(snapshot(dir.path()).keys(), before.keys());
    }
    QVERIFY2(failure.contains(dir.filePath(name)), qPrintable(failure));
    QCOMPARE(snapshot(outside.path()).keys(), outsideBefore.keys());
    if (!dangling)
        QCOMPARE(snapshot(outside.path()).first().bytes, QByteArray("outside the directory\n"));
    QVERIFY(QFileInfo(dir.filePath(name)).isSymLink());
}

QTEST_GUILESS_MAIN(StagedWritesTest)
#include "test_staged_writes.moc"
