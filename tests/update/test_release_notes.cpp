/*
 * Tests releaseNotes, which turns a downloaded changelist's raw bytes into the newest version's
 * notes for the prompt. The notes are the bracketed text on the first line plus the lines below
 * it, up to the next version line. Line ends are normalised, control characters other than tab are
 * removed, invalid UTF-8 becomes replacement characters and blank lines at either end are dropped.
 * cap checks the byte and line limits, where a result that is too long ends in a "\n…" marker.
 */
#include "rules/release_notes.h"

#include <QtTest>

// The notes of the newest version, taken from the downloaded changelist for
// the prompt's details.
class ReleaseNotesTest : public QObject
{
    Q_OBJECT

private slots:
    void notes_data();
    void notes();
    void cap_data();
    void cap();
};

namespace {

// Bytes as written, embedded NULs included.
template <int N> QByteArray bytes(const char (&text)[N])
{
    // N - 1 drops the literal's closing NUL while keeping embedded NULs, which a plain char
    // pointer constructor would stop at.
    return QByteArray(text, N - 1);
}

// "line 1" to "line n", one a line, without a line end after the last.
QString numberedLines(int n)
{
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void ReleaseNotesTest::notes_data()
{
    QTest::addColumn<QByteArray>("changelist");
    QTest::addColumn<QString>("notes");

    // clang-format off
    QTest::newRow("first line only") << bytes("3.2.1 [Faster start]\n") << "Faster start";
    QTest::newRow("no line end at all") << bytes("3.2.1 [Faster start]") << "Faster start";
    QTest::newRow("bracket with no close") << bytes("3.2.1 [Faster start\n") << "Faster start";
    // Nested brackets are counted, so the text ends at the bracket that closes the first one.
    QTest::newRow("brackets inside pair up") << bytes("3.2.1 [Fixes [and more]] tail\n") << "Fixes [and more]";
    QTest::newRow("a close without open inside ends it") << bytes("3.2.1 [a] b]\n") << "a";
    QTest::newRow("several lines") << bytes("3.2.1 [Fixes]\n- one\n- two\n") << "Fixes\n- one\n- two";
    QTest::newRow("next version line stops them") << bytes("3.2.1 [Fixes]\n- one\n3.2.0 [Older]\n- old\n") << "Fixes\n- one";
    QTest::newRow("bare next version stops them") << bytes("3.2.1 [Fixes]\n- one\n3.2.0\n- old\n") << "Fixes\n- one";
    QTest::newRow("next version before a tab") << bytes("3.2.1 [Fixes]\n- one\n3.2.0\t[Older]\n") << "Fixes\n- one";
    QTest::newRow("next version glued to its bracket") << bytes("3.2.1 [Fixes]\n- one\n3.2.0[Older]\n") << "Fixes\n- one";
    // A line made of a number followed by white space counts as a version line and stops the
    // notes.
    QTest::newRow("a bare number is a version") << bytes("3.2.1 [Fixes]\n- one\n2 crashes fixed\n") << "Fixes\n- one";
    // A leading number followed by "%", ":" or "," does not count as a version.
    QTest::newRow("digit first, no version") << bytes("3.2.1 [Fixes]\n10% faster\n3:00 timeout\n2,5x less memory\n3.2.0: compatible\n") << "Fixes\n10% faster\n3:00 timeout\n2,5x less memory\n3.2.0: compatible";
    // Indentation keeps a line from being read as a version.
    QTest::newRow("indented version stays") << bytes("3.2.1 [Fixes]\n  3.2.0 files read\n") << "Fixes\n  3.2.0 files read";
    QTest::newRow("CRLF") << bytes("3.2.1 [Fixes]\r\n- one\r\n\r\n3.2.0 [Older]\r\n") << "Fixes\n- one";
    QTest::newRow("lone CR") << bytes("3.2.1 [Fixes]\r- one\r") << "Fixes\n- one";
    QTest::newRow("markup stays text") << bytes("3.2.1 [<b>Bold</b> &amp; more]\n<a href=\"http://x/\">link</a>\n") << "<b>Bold</b> &amp; more\n<a href=\"http://x/\">link</a>";
    QTest::newRow("blank lines inside kept") << bytes("3.2.1 [Fixes]\n\n- one\n") << "Fixes\n\n- one";
    QTest::newRow("blank lines at the ends dropped") << bytes("3.2.1 []\n \n- one\n\n\t\n3.2.0\n") << "- one";
    QTest::newRow("no bracket, lines below") << bytes("3.2.1\n- one\n") << "- one";
    QTest::newRow("empty bracket, no lines") << bytes("3.2.1 []\n") << "";
    QTest::newRow("empty bracket, blank lines") << bytes("3.2.1 []\n\n  \n3.2.0 [Older]\n") << "";
    QTest::newRow("bare version, next version") << bytes("3.2.1\n3.2.0 [Older]\n") << "";
    QTest::newRow("empty changelist") << bytes("") << "";
    QTest::newRow("control characters but tab removed") << bytes("3.2.1 [Fi\x1bxes\x7f]\n-\tone\x07\xc2\x85\n\x00\x0c\n") << "Fixes\n-\tone";
    QTest::newRow("not UTF-8") << bytes("3.2.1 [caf\xe9]\n\xff line\n") << QString::fromUtf8("caf\xef\xbf\xbd\n\xef\xbf\xbd line");
    // clang-format on
}

void ReleaseNotesTest::notes()
{
    QFETCH(QByteArray, changelist);
    QFETCH(QString, notes);
    QCOMPARE(releaseNotes(changelist), notes);
}

void ReleaseNotesTest::cap_data()
{
    QTest::addColumn<QString>("below"); // the lines under "3.2.1 [Fixes]"
    QTest::addColumn<QString>("shown"); // what follows "Fixes\n"

    // "…" takes three bytes in UTF-8, so the marker costs four.
    const QString cut = QStringLiteral("\n…");
    const QString twoByte(5000, QChar(0x00e9));
    const QString fourByte = QString::fromUtf8("\xf0\x9f\x98\x80").repeated(3000);
    // clang-format off
    // 8192 bytes in all: "Fixes\n" (6), the line's part, "\n…" (4).
    QTest::newRow("60 lines") << numberedLines(59) << numberedLines(59);
    // On 61 lines, two give way to the marker, so "Fixes", 58 lines and "…" make the same 60 lines
    // as the row above.
    QTest::newRow("61 lines") << numberedLines(60) << numberedLines(58) + cut;
    QTest::newRow("blank lines after do not count") << numberedLines(59) + QStringLiteral("\n\n\n") << numberedLines(59);
    QTest::newRow("8 KiB") << QString(8192 - 6, QLatin1Char('x')) << QString(8192 - 6, QLatin1Char('x'));
    // 8187 bytes plus "Fixes\n" is one byte over. Keeping 8182 bytes gives 6 + 8182 + 4 = 8192.
    QTest::newRow("a byte over 8 KiB") << QString(8192 - 5, QLatin1Char('x')) << QString(8192 - 10, QLatin1Char('x')) + cut;
    // 5000 characters of two bytes each; 8182 / 2 = 4091 whole characters fit.
    QTest::newRow("two-byte characters") << twoByte << twoByte.left((8192 - 10) / 2) + cut;
    // Each character takes four UTF-8 bytes and two UTF-16 units. 8182 / 4 = 2045 whole
    // characters, that is 4090 units, so no surrogate pair is split.
    QTest::newRow("no half surrogate pair") << fourByte << fourByte.left((8192 - 10) / 4 * 2) + cut;
    // The short line costs 6 bytes; 6 + 6 + 8176 + 4 = 8192.
    QTest::newRow("the line that does not fit is cut") << QStringLiteral("short\n") + QString(9000, QLatin1Char('x')) << QStringLiteral("short\n") + QString(8192 - 16, QLatin1Char('x')) + cut;
    // clang-format on
}

void ReleaseNotesTest::cap()
{
    QFETCH(QString, below);
    QFETCH(QString, shown);
    // below sits between two version lines, so the second one ends the notes and trailing blank
    // lines do not count.
    const QString notes = releaseNotes("3.2.1 [Fixes]\n" + below.toUtf8() + "\n3.2.0 [Older]\n");
    QCOMPARE(notes, QStringLiteral("Fixes\n") + shown);
    QVERIFY(notes.toUtf8().size() <= releaseNotesMaxBytes);
    QVERIFY(notes.count(QLatin1Char('\n')) < releaseNotesMaxLines);
}

QTEST_MAIN(ReleaseNotesTest)
#include "test_release_notes.moc"
