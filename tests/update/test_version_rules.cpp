/*
 * Table-driven checks of the pure version rules, with no files, network or dialogs. The first-line
 * rows feed each line through withoutLineEnd, as the version check does, to offersUpdate and
 * versionText. The safety rows check that unsafeVersionReason is empty only for acceptable text.
 * Every compareVersions row is run both ways, and the listing rows pass a line and a base name to
 * isInstallerLine.
 */
#include "rules/listing_match.h"
#include "rules/version_rules.h"

#include <QtTest>

// Lets VersionOrder be a QTest data column and appear in QCOMPARE output.
Q_DECLARE_METATYPE(VersionOrder)

// Comparing changelist first lines, taking the version text from them, and
// finding the installer in the listing.
class VersionRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void firstLines_data();
    void firstLines();
    void unsafeVersion_data();
    void unsafeVersion();
    void versionOrder_data();
    void versionOrder();
    void installerLine_data();
    void installerLine();
};

void VersionRulesTest::firstLines_data()
{
    QTest::addColumn<QString>("downloaded");
    QTest::addColumn<QString>("local");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("version");

    // clang-format off
    QTest::newRow("newer") << "3.2.1 [fixes]\n" << "3.2.0 [first]\n" << true << "3.2.1";
    QTest::newRow("equal") << "3.2.1 [fixes]\n" << "3.2.1 [fixes]\n" << false << "3.2.1";
    // A line end is how the file was saved, not part of the line.
    QTest::newRow("differ only in line ends") << "3.2.1 [fixes]\r\n" << "3.2.1 [fixes]\n" << false << "3.2.1";
    QTest::newRow("bare version and its line end") << "3.2.1\n" << "3.2.0\n" << true << "3.2.1";
    QTest::newRow("bare version, CRLF") << "3.2.1\r\n" << "3.2.0" << true << "3.2.1";
    // Only the line end is dropped, so a CRLF local line equals the same text with none.
    QTest::newRow("no line end at all") << "3.2.1" << "3.2.1\r\n" << false << "3.2.1";
    // Lines are compared as text: a difference only in note case is still offered.
    QTest::newRow("differ only in case") << "3.2.1 [Fixes]\n" << "3.2.1 [fixes]\n" << true << "3.2.1";
    // offersUpdate does not order versions; any different first line is offered.
    QTest::newRow("lower version still offered") << "3.1.0 [old]\n" << "3.2.1 [new]\n" << true << "3.1.0";
    // A first line must begin with a digit on either side, yet versionText still returns the text.
    QTest::newRow("downloaded begins with a letter") << "V3.2.1 [x]\n" << "3.2.0\n" << false << "V3.2.1";
    QTest::newRow("local begins with a letter") << "3.2.1 [x]\n" << "V3.2.0\n" << false << "3.2.1";
    QTest::newRow("downloaded begins with a blank") << " 3.2.1 [x]\n" << "3.2.0\n" << false << "3.2.1";
    QTest::newRow("local begins with a blank") << "3.2.1 [x]\n" << " 3.2.0\n" << false << "3.2.1";
    QTest::newRow("downloaded empty") << "" << "3.2.0\n" << false << "";
    QTest::newRow("local empty") << "3.2.1\n" << "" << false << "3.2.1";
    // Spaces are removed from the version text, but a CR or tab stays, as the next rows show.
    QTest::newRow("spaces inside the version") << "3. 2 .1[notes]\n" << "3.2.0\n" << true << "3.2.1";
    QTest::newRow("a CR inside the line stays") << "3.2.1\r[x]\n" << "3.2.0\n" << true << "3.2.1\r";
    QTest::newRow("tab before the bracket stays") << "3.2.1\t[x]\n" << "3.2.0\n" << true << "3.2.1\t";
    // The version ends at the first bracket, whatever follows.
    QTest::newRow("only the first bracket splits") << "3.2.1 [a] [b]\n" << "3.2.0\n" << true << "3.2.1";
    // clang-format on
}

void VersionRulesTest::firstLines()
{
    QFETCH(QString, downloaded);
    QFETCH(QString, local);
    QFETCH(bool, offered);
    QFETCH(QString, version);
    // As the version check reads them: each first line without its line end.
    QCOMPARE(offersUpdate(withoutLineEnd(downloaded), withoutLineEnd(local)), offered);
    QCOMPARE(versionText(withoutLineEnd(downloaded)), version);
}

void VersionRulesTest::unsafeVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("safe");

    // clang-format off
    QTest::newRow("plain") << "3.2.1" << true;
    QTest::newRow("suffixes") << "10.0.3-beta_2+build7" << true;
    QTest::newRow("upper and lower case letters") << "3.2.1RC-Final" << true;
    QTest::newRow("wildcard star") << "3.2.*" << false;
    // Only characters and dot runs are judged, so a suffix beginning with a dash passes.
    QTest::newRow("archiver switch") << "3.2.1-o" << true;
    QTest::newRow("parentheses") << "3.2(7)" << false;
    QTest::newRow("quote") << "3.2\"1" << false;
    QTest::newRow("at sign") << "3.2@1" << false;
    QTest::newRow("angle bracket") << "3.2<b>" << false;
    // Letters and digits count only in ASCII.
    QTest::newRow("non-ASCII letter") << QStringLiteral("3.2.\u00e9") << false;
    QTest::newRow("fullwidth digit") << QStringLiteral("3.2.\uff11") << false;
    // A single trailing dot passes; the next rows show two dots in a row are refused.
    QTest::newRow("single dots") << "3.2.1." << true;
    QTest::newRow("slash") << "3.2/1" << false;
    QTest::newRow("backslash") << "3.2\\1" << false;
    QTest::newRow("colon") << "C:3.2" << false;
    QTest::newRow("parent directory") << "3/../../x" << false;
    QTest::newRow("two dots") << "3..2" << false;
    QTest::newRow("query") << "3.2?x=1" << false;
    QTest::newRow("fragment") << "3.2#x" << false;
    QTest::newRow("percent escape") << "3.2%2F1" << false;
    QTest::newRow("tab") << "3.2.1\t" << false;
    QTest::newRow("line feed") << "3.2.1\n" << false;
    QTest::newRow("carriage return") << "3.2.1\r" << false;
    QTest::newRow("line separator") << QStringLiteral("3.2.1\u2028") << false;
    QTest::newRow("next line") << QStringLiteral("3.2\u00851") << false;
    QTest::newRow("no-break space") << QStringLiteral("3.2\u00a01") << false;
    // Built with an explicit length of 4, so the NUL stays inside the string.
    QTest::newRow("nul") << QString::fromLatin1("3.2\0" "1", 4) << false;
    QTest::newRow("escape") << "3.2\x1b[1m" << false;
    QTest::newRow("delete") << "3.2\x7f" << false;
    // clang-format on
}

void VersionRulesTest::unsafeVersion()
{
    QFETCH(QString, version);
    QFETCH(bool, safe);
    // An empty reason means the version text is safe.
    QCOMPARE(unsafeVersionReason(version).isEmpty(), safe);
}

void VersionRulesTest::versionOrder_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<VersionOrder>("order");

    // clang-format off
    QTest::newRow("newer patch") << "3.2.1" << "3.2.0" << VersionOrder::Greater;
    QTest::newRow("older minor") << "3.1.9" << "3.2.0" << VersionOrder::Lower;
    QTest::newRow("equal") << "3.2.1" << "3.2.1" << VersionOrder::Equal;
    // Components compare as numbers: 10 is greater than 9.
    QTest::newRow("numbers, not text") << "3.2.10" << "3.2.9" << VersionOrder::Greater;
    QTest::newRow("leading zeros") << "3.02.1" << "3.2.1" << VersionOrder::Equal;
    // Digit runs longer than any integer type still compare by value.
    QTest::newRow("longer than any integer") << "3.99999999999999999999999" << "3.99999999999999999999998"
                                             << VersionOrder::Greater;
    QTest::newRow("extra component") << "3.2.1.1" << "3.2.1" << VersionOrder::Greater;
    // A missing component sorts lower than a present one.
    QTest::newRow("missing component") << "3.2" << "3.2.1" << VersionOrder::Lower;
    QTest::newRow("rest as text") << "3.2.1b" << "3.2.1a" << VersionOrder::Greater;
    // The numeric part decides before any text after it: 2 beats 1 regardless of alpha versus rc.
    QTest::newRow("number before rest") << "3.2.2-alpha" << "3.2.1-rc" << VersionOrder::Greater;
    // Text after an equal number makes the version greater than one without.
    QTest::newRow("rest after an equal number") << "3.2.1-beta" << "3.2.1" << VersionOrder::Greater;
    // A component with no number cannot be ordered against a numeric one.
    QTest::newRow("component without number") << "3.x.1" << "3.1.1" << VersionOrder::Incomparable;
    // Equal components without numbers are passed over, and later ones decide.
    QTest::newRow("same text without number") << "3.x.2" << "3.x.1" << VersionOrder::Greater;
    QTest::newRow("empty component") << "3..2" << "3.1.2" << VersionOrder::Incomparable;
    // clang-format on
}

void VersionRulesTest::versionOrder()
{
    QFETCH(QString, offered);
    QFETCH(QString, installed);
    QFETCH(VersionOrder, order);
    QCOMPARE(compareVersions(offered, installed), order);
    // The same answer from the other side.
    const VersionOrder mirrored = order == VersionOrder::Greater ? VersionOrder::Lower
        : order == VersionOrder::Lower                           ? VersionOrder::Greater
                                                                 : order;
    QCOMPARE(compareVersions(installed, offered), mirrored);
}

void VersionRulesTest::installerLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<bool>("matches");

    const QString base = QStringLiteral("KELVANTIR_Installer_Ver_3.2.1");
    // clang-format off
    QTest::newRow("link") << "<a href=\"KELVANTIR_Installer_Ver_3.2.1.exe\">KELVANTIR_Installer_Ver_3.2.1.exe</a>\r\n"
                          << base << true;
    QTest::newRow("href only") << "<a href=\"KELVANTIR_Installer_Ver_3.2.1.exe\">get it</a>\n" << base << true;
    // White space inside the line is ignored when matching.
    QTest::newRow("white space inside") << "<a>KELVANTIR_Installer_Ver_ 3.2.1.exe</a>\n" << base << true;
    QTest::newRow("case respected") << "<a>kelvantir_installer_ver_3.2.1.exe</a>\n" << base << false;
    // The match is a prefix, so 3.2.10 also matches base 3.2.1.
    QTest::newRow("longer version, same beginning") << "<a>KELVANTIR_Installer_Ver_3.2.10.exe</a>\n" << base << true;
    QTest::newRow("other version") << "<a>KELVANTIR_Installer_Ver_3.2.0.exe</a>\n" << base << false;
    QTest::newRow("other product") << "<a>BrindleQuarry_Installer_Ver_3.2.1.exe</a>\n" << base << false;
    // A base name that still ends in a line feed matches nothing.
    QTest::newRow("version with its terminator") << "<a>KELVANTIR_Installer_Ver_3.2.1\n" << base + "\n" << false;
    // clang-format on
}

void VersionRulesTest::installerLine()
{
    QFETCH(QString, line);
    QFETCH(QString, baseName);
    QFETCH(bool, matches);
    QCOMPARE(isInstallerLine(line, baseName), matches);
}

QTEST_MAIN(VersionRulesTest)
#include "test_version_rules.moc"
