#include "app/support_log.h"
#include "test_helpers.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The support log: what it keeps of earlier runs, that passwords stay out, and
// that a run's messages reach both the file and the handler before it.
class SupportLogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keptRuns_data();
    void keptRuns();
    void keptRunsStayUnderTheCap();
    void urlPasswordsRemoved_data();
    void urlPasswordsRemoved();
    void runAppendsTimestampedLinesAndKeepsEarlierHandler();

private:
    QTemporaryDir dataHome;
};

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
    // Runs of a full run's size: however many came before, the kept ones and a
    // new full run fit under the file cap.
    const int body = int(SupportLog::maxRunBytes) - 64;
    for (int count : {1, 4, 5, 8}) {
        const QByteArray kept = SupportLog::keptRuns(runs(1, count, body));
        QVERIFY2(kept.size() + SupportLog::maxRunBytes + 1024 < SupportLog::maxFileBytes,
                 qPrintable(QString::number(count)));
        QVERIFY(kept.endsWith(run(count, body)));
    }
    // A single oversized run (not written by this program) is not kept at all.
    QCOMPARE(SupportLog::keptRuns(run(1, int(SupportLog::maxFileBytes))), QByteArray());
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

    QCOMPARE(earlierHandler.messages().size(), 2);
    // The earlier handler gets the message as it was; only the file is cleaned.
    QVERIFY(earlierHandler.messages().at(0).contains(QStringLiteral("s3cret")));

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
    QVERIFY(!log.contains(QStringLiteral("s3cret")));

    // A run that says too much is cut, with a word in the file, and stays within its share.
    for (int i = 0; i < 4000; ++i)
        qDebug() << QString(100, QLatin1Char('y'));
    const QByteArray full = readFile(path);
    QVERIFY(full.size() <= SupportLog::keptRuns(earlier).size() + SupportLog::maxRunBytes + 200);
    QVERIFY(full.trimmed().endsWith("it has reached its size limit."));
}

QTEST_MAIN(SupportLogTest)
#include "test_support_log.moc"
