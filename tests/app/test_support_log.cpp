#include "app/support_log.h"
#include "test_helpers.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The support log: what it keeps of earlier runs, that passwords stay out, that
// a run's messages reach both the file and the handler before it, and that a
// run's detail never crowds out its warnings.
class SupportLogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keptRuns_data();
    void keptRuns();
    void keptRunsStayUnderTheCap();
    void entryFor_data();
    void entryFor();
    void urlPasswordsRemoved_data();
    void urlPasswordsRemoved();
    void runAppendsTimestampedLinesAndKeepsEarlierHandler();

private:
    QTemporaryDir dataHome;
};

Q_DECLARE_METATYPE(QtMsgType)
Q_DECLARE_METATYPE(SupportLog::Entry)

namespace {

QByteArray run(int n, int bodyBytes = 10)
{
    return QByteArray(SupportLog::runMarker) + "run " + QByteArray::number(n) + "\n"
        + QByteArray(bodyBytes, 'x') + "\n";
}

QByteArray runs(int from, int to, int bodyBytes = 10)
{
    QByteArray all;
    for (int n = from; n <= to; ++n)
        all += run(n, bodyBytes);
    return all;
}

} // namespace

void SupportLogTest::initTestCase()
{
    QVERIFY(dataHome.isValid());
    // The application-data location lies below it, as on a user's machine below HOME.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
}

void SupportLogTest::keptRuns_data()
{
    QTest::addColumn<QByteArray>("previous");
    QTest::addColumn<QByteArray>("kept");

    // clang-format off
    QTest::newRow("no file yet") << QByteArray() << QByteArray();
    QTest::newRow("not a log of ours") << QByteArray("something else\n") << QByteArray();
    QTest::newRow("fewer runs than kept") << runs(1, 3) << runs(1, 3);
    QTest::newRow("one short of the most") << runs(1, SupportLog::maxRuns - 1) << runs(1, SupportLog::maxRuns - 1);
    QTest::newRow("oldest go first") << runs(1, 9) << runs(10 - (SupportLog::maxRuns - 1), 9);
    QTest::newRow("text before the first run is dropped") << QByteArray("stray\n") + runs(1, 2) << runs(1, 2);
    QTest::newRow("last run cut off mid-line") << runs(1, 2) + QByteArray(SupportLog::runMarker) + "3\npart" << runs(1, 2) + QByteArray(SupportLog::runMarker) + "3\npart\n";
    // clang-format on
}

void SupportLogTest::keptRuns()
{
    QFETCH(QByteArray, previous);
    QFETCH(QByteArray, kept);
    QCOMPARE(SupportLog::keptRuns(previous), kept);
}

void SupportLogTest::keptRunsStayUnderTheCap()
{
    // However many came before and whatever their size (up to a full run), the
    // kept ones and a new full run fit under the file cap; the newest is kept.
    for (int body : {int(SupportLog::maxRunDebugBytes), int(SupportLog::maxRunBytes) - 64}) {
        for (int count : {1, 4, 5, 8}) {
            const QByteArray kept = SupportLog::keptRuns(runs(1, count, body));
            QVERIFY2(kept.size() + SupportLog::maxRunBytes <= SupportLog::maxFileBytes,
                     qPrintable(QStringLiteral("%1 runs of %2").arg(count).arg(body)));
            QVERIFY(kept.endsWith(run(count, body)));
        }
    }
    // A single oversized run (not written by this program) is not kept at all.
    QCOMPARE(SupportLog::keptRuns(run(1, int(SupportLog::maxFileBytes))), QByteArray());
}

void SupportLogTest::entryFor_data()
{
    QTest::addColumn<QtMsgType>("type");
    QTest::addColumn<qint64>("lineBytes");
    QTest::addColumn<qint64>("debugBytes");
    QTest::addColumn<qint64>("otherBytes");
    QTest::addColumn<bool>("debugLeftOut");
    QTest::addColumn<SupportLog::Entry>("entry");

    using SupportLog::Entry;
    const qint64 debugShare = SupportLog::maxRunDebugBytes;
    const qint64 otherShare = SupportLog::maxRunOtherBytes;
    // clang-format off
    QTest::newRow("debug, room left") << QtDebugMsg << qint64(100) << debugShare - 100 << qint64(0) << false << Entry::Line;
    QTest::newRow("debug, one byte over") << QtDebugMsg << qint64(101) << debugShare - 100 << qint64(0) << false << Entry::DebugNote;
    QTest::newRow("debug after the note") << QtDebugMsg << qint64(1) << qint64(0) << qint64(0) << true << Entry::Nothing;
    QTest::newRow("debug with the other share full") << QtDebugMsg << qint64(100) << qint64(0) << otherShare << false << Entry::Line;
    QTest::newRow("info with the debug share spent") << QtInfoMsg << qint64(100) << debugShare << qint64(0) << true << Entry::Line;
    QTest::newRow("warning with the debug share spent") << QtWarningMsg << qint64(100) << debugShare << qint64(0) << true << Entry::Line;
    QTest::newRow("critical larger than the debug share") << QtCriticalMsg << debugShare + 1 << qint64(0) << qint64(0) << false << Entry::Line;
    QTest::newRow("info filling its share") << QtInfoMsg << qint64(100) << qint64(0) << otherShare - 100 << false << Entry::Line;
    QTest::newRow("info over its share") << QtInfoMsg << qint64(101) << qint64(0) << otherShare - 100 << false << Entry::EndNote;
    QTest::newRow("fatal over its share") << QtFatalMsg << qint64(101) << qint64(0) << otherShare - 100 << true << Entry::EndNote;
    // clang-format on
}

void SupportLogTest::entryFor()
{
    QFETCH(QtMsgType, type);
    QFETCH(qint64, lineBytes);
    QFETCH(qint64, debugBytes);
    QFETCH(qint64, otherBytes);
    QFETCH(bool, debugLeftOut);
    QFETCH(SupportLog::Entry, entry);
    SupportLog::RunShares written;
    written.debugBytes = debugBytes;
    written.otherBytes = otherBytes;
    written.debugLeftOut = debugLeftOut;
    QCOMPARE(SupportLog::entryFor(type, lineBytes, written), entry);
}

void SupportLogTest::urlPasswordsRemoved_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::newRow("user and password") << QStringLiteral("QUrl(\"http://ann:s3cret@host:8080/files/\")") << QStringLiteral("QUrl(\"http://ann@host:8080/files/\")");
    QTest::newRow("percent-encoded") << QStringLiteral("http://ann:p%40ss%3Aw@host/") << QStringLiteral("http://ann@host/");
    QTest::newRow("empty user") << QStringLiteral("proxy http://:pw@127.0.0.1:3128") << QStringLiteral("proxy http://@127.0.0.1:3128");
    QTest::newRow("two URLs") << QStringLiteral("from http://a:b@x/ to https://c:d@y/") << QStringLiteral("from http://a@x/ to https://c@y/");
    QTest::newRow("user only stays") << QStringLiteral("http://ann@host/") << QStringLiteral("http://ann@host/");
    QTest::newRow("port is not a password") << QStringLiteral("http://127.0.0.1:48213/files/x@y") << QStringLiteral("http://127.0.0.1:48213/files/x@y");
    QTest::newRow("no URL") << QStringLiteral("a:b@c") << QStringLiteral("a:b@c");
    // clang-format on
}

void SupportLogTest::urlPasswordsRemoved()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(SupportLog::withoutUrlPasswords(text), expected);
}

void SupportLogTest::runAppendsTimestampedLinesAndKeepsEarlierHandler()
{
    const QString path = SupportLog::filePath();
    QVERIFY2(path.startsWith(dataHome.path() + QLatin1Char('/')), qPrintable(path));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray earlier = runs(1, 9);
    QVERIFY(writeFile(path, earlier));

    // Stands for the handler the toolkit had before (the one writing to stderr).
    DebugCapture earlierHandler;
    SupportLog::start();
    qDebug() << QStringLiteral("http://ann:s3cret@127.0.0.1/files/");
    qDebug("two\nlines");
    qCDebug(SupportLog::streamOnly) << "bulky detail";
    qCDebug(SupportLog::archiverSource) << QStringLiteral(":/exe/7z");
    qCDebug(SupportLog::archiverFileWritten) << true;

    QCOMPARE(earlierHandler.messages().size(), 5);
    // The earlier handler gets the message as it was; only the file is cleaned.
    QVERIFY(earlierHandler.messages().at(0).contains(QStringLiteral("s3cret")));
    // A value line reaches it as a plain debug line would, the value alone.
    QCOMPARE(earlierHandler.messages().mid(3),
             QStringList({QStringLiteral("\":/exe/7z\""), QStringLiteral("true")}));
    QCOMPARE(earlierHandler.categories().mid(3),
             QStringList({QStringLiteral("default"), QStringLiteral("default")}));

    const QString log = QString::fromUtf8(readFile(path));
    QVERIFY2(log.startsWith(QString::fromUtf8(SupportLog::keptRuns(earlier))), qPrintable(log));
    const QStringList thisRun = log.mid(SupportLog::keptRuns(earlier).size()).split(QLatin1Char('\n'));
    QVERIFY2(thisRun.at(0).startsWith(QLatin1String(SupportLog::runMarker)), qPrintable(log));
    const QString stamp = QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d) ");
    const QRegularExpression urlLine(stamp + QStringLiteral("debug \"http://ann@127.0.0.1/files/\"$"));
    QVERIFY2(urlLine.match(thisRun.at(1)).hasMatch(), qPrintable(thisRun.at(1)));
    QVERIFY2(QRegularExpression(stamp + QStringLiteral("debug two$")).match(thisRun.at(2)).hasMatch(),
             qPrintable(thisRun.at(2)));
    QCOMPARE(thisRun.at(3), QStringLiteral("    lines"));
    // In the file it says what the value is.
    QVERIFY2(QRegularExpression(stamp + QStringLiteral("debug archiver copied from: \":/exe/7z\"$"))
                 .match(thisRun.at(4))
                 .hasMatch(),
             qPrintable(thisRun.at(4)));
    QVERIFY2(QRegularExpression(stamp + QStringLiteral("debug archiver file written: true$"))
                 .match(thisRun.at(5))
                 .hasMatch(),
             qPrintable(thisRun.at(5)));
    QVERIFY(!log.contains(QStringLiteral("s3cret")));
    QVERIFY(!log.contains(QStringLiteral("bulky detail")));

    // Detail beyond the debug share is left out, said once; what went wrong still comes after it.
    for (int i = 0; i < 40; ++i)
        qDebug() << QString(10000, QLatin1Char('y'));
    qWarning() << "the failure";
    qDebug() << "late detail";
    qInfo() << "the outcome";
    const QByteArray afterDetail = readFile(path);
    QCOMPARE(afterDetail.count("debug messages of this run are left out"), 1);
    const QList<QByteArray> lines = afterDetail.trimmed().split('\n');
    const QList<QByteArray> lastLines = lines.mid(lines.size() - 3);
    QVERIFY2(lastLines.at(0).contains("debug messages of this run are left out"),
             lastLines.at(0).constData());
    QVERIFY2(lastLines.at(1).endsWith(" warning the failure"), lastLines.at(1).constData());
    QVERIFY2(lastLines.at(2).endsWith(" info the outcome"), lastLines.at(2).constData());

    // A run that never stops warning is cut too, with a word, and stays within its share of the file.
    for (int i = 0; i < 40; ++i)
        qWarning() << QString(10000, QLatin1Char('z'));
    qWarning() << "too late";
    const QByteArray full = readFile(path);
    QVERIFY(full.size() <= SupportLog::keptRuns(earlier).size() + SupportLog::maxRunBytes);
    QVERIFY(full.trimmed().endsWith("it has reached its size limit."));
    QVERIFY(!full.contains("too late"));
}

QTEST_MAIN(SupportLogTest)
#include "test_support_log.moc"
