/*
 * Runs the update version check against changelists and a listing kept in a temporary directory,
 * answers each modal box the check opens, and asserts what the box showed and how the run ended.
 * init writes an installed changelist at 3.2.0 beside the executable, a downloaded one at 3.2.1
 * and a listing that names the installer. prepare then points the run at those files. answer must
 * be armed before checkVersion, because the prompt opens and is answered inside that call. A
 * UrlReceiver registered for http records pages instead of opening them, and cleanup removes every
 * file a test left behind.
 */
#include "app/run_end.h"
#include "app/translations.h"
#include "test_helpers.h"
#include "test_servers.h"
#include "rules/update_names.h"
#include "update_test_access.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTranslator>
#include <QtTest>

// Stands in for the desktop's web browser.
class UrlReceiver : public QObject
{
    Q_OBJECT

public:
    // Every URL handed over in order; init clears it so each test sees only the pages its own
    // answer opened.
    QList<QUrl> opened;

public slots:
    // Named by string in setUrlHandler, so it must stay a slot taking a const QUrl reference.
    void openUrl(const QUrl &url) { opened << url; }
};

// The version check with its "Check for update" prompt, answered for real.
class UpdatePromptTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void yesRequestsInstaller();
    void answerEndsRun_data();
    void answerEndsRun();
    void yesWithoutInstallerShowsError_data();
    void yesWithoutInstallerShowsError();
    void unsafeVersionGetsNoPrompt_data();
    void unsafeVersionGetsNoPrompt();
    void bareVersionLineIsOffered();
    void notesUnderDetails_data();
    void notesUnderDetails();
    void detailsButtonInGerman();
    void policyShapesPrompt_data();
    void policyShapesPrompt();

private:
    // Sets a run up as after detecting the first product with the listing and
    // the changelist downloaded.
    void prepare(TestRun &run);

    // What the prompt showed when it came up.
    struct Prompt
    {
        // Stays false when no QMessageBox came up, which lets policyShapesPrompt assert that no
        // prompt appeared.
        bool shown = false;
        QString title;
        QString text;
        QString details;
        // Compared with details to show that notes reach the widget as literal text, markup
        // included, rather than rendered.
        QString detailsShown; // as the details widget renders them
        Qt::TextFormat format = Qt::AutoText;
        // Keyed by the button's shown text, so translated labels appear under their translated
        // keys; two buttons with one text would keep only the last role.
        QMap<QString, QMessageBox::ButtonRole> roles;
    };
    // Fills prompt before calling act, so act may close the box or arm a further answer for the
    // box that follows, as yesWithoutInstallerShowsError does.
    static void answer(Prompt &prompt, std::function<void(QMessageBox *)> act);

    // Holds the listing, the downloaded changelist and anything the run saves; cleanup fails the
    // test unless it can be emptied.
    QTemporaryDir downloads;
    UrlReceiver browser;
    QString listing;
    QString changelist;
};

namespace {

// The installer stem set in prepare joined to the version 3.2.1 from the downloaded changelist.
const QString installerBase = QStringLiteral("KELVANTIR_Installer_Ver_3.2.1");
// Another product's installer at the same version comes first, so a match needs the whole stem;
// the matching line ends in CRLF.
const QByteArray listingWithInstaller
    = "<html><body><pre>\n"
      "<a href=\"BrindleQuarry_Installer_Ver_3.2.1.exe\">BrindleQuarry_Installer_Ver_3.2.1.exe</a>\n"
      "<a href=\"KELVANTIR_Changelist.txt\">KELVANTIR_Changelist.txt</a>\n"
      "<a href=\"KELVANTIR_Installer_Ver_3.2.1.exe\">KELVANTIR_Installer_Ver_3.2.1.exe</a>\r\n"
      "</pre></body></html>\n";

// The server base the URL field shows: left as is after No or Escape, and with the installer file
// appended after Yes.
QString testBaseUrl()
{
    return QStringLiteral("http://127.0.0.1:%1/files/").arg(testPort());
}

QString localChangelist()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/changelist.txt");
}

} // namespace

void UpdatePromptTest::initTestCase()
{
    // As the entry point has it: closing the prompt is not the end of the run.
    QApplication::setQuitOnLastWindowClosed(false);
    // Routes every http URL that QDesktopServices would open to browser.openUrl, so Visit website
    // is recorded rather than launched; cleanupTestCase undoes this.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "openUrl");
    QVERIFY(downloads.isValid());
    listing = downloads.filePath(QStringLiteral("download.txt"));
    changelist = downloads.filePath(QStringLiteral("KELVANTIR_Changelist.txt"));
}

void UpdatePromptTest::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void UpdatePromptTest::init()
{
    // prepare overwrites the UpdateNames statics, so each test starts again from the reset values.
    resetUpdateNames();
    browser.opened.clear();
    // Installed 3.2.0 against a downloaded 3.2.1, so by default the prompt offers an update; rows
    // that need other files overwrite or remove them after this.
    QVERIFY(writeFile(localChangelist(), "3.2.0 [installed]\r\nnotes\n"));
    QVERIFY(writeFile(changelist, "3.2.1 [fixes]\nnotes\n"));
    QVERIFY(writeFile(listing, listingWithInstaller));
}

void UpdatePromptTest::cleanup()
{
    QFile::remove(localChangelist());
    // An installer or signature saved by one test must not be found by the next.
    QVERIFY(emptyDirectory(downloads.path()));
}

void UpdatePromptTest::prepare(TestRun &run)
{
    // The run looks for files by these names; changelistName matches the downloaded changelist's
    // file name chosen in initTestCase.
    UpdateNames::changelistName = QStringLiteral("KELVANTIR_Changelist.txt");
    UpdateNames::installerStem = QStringLiteral("KELVANTIR_Installer_Ver_");
    UpdateNames::productExe = QStringLiteral("KELVANTIR.exe");
    run.access.directoryEdit()->setText(downloads.path());
    run.access.setListingPath(listing);
}

void UpdatePromptTest::answer(Prompt &prompt, std::function<void(QMessageBox *)> act)
{
    // prompt is captured by reference, so it must outlive the modal; each test keeps it on the
    // stack across checkVersion.
    whenModalShows([&prompt, act](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // Other modal widgets are skipped without calling act.
        if (!box)
            return;
        prompt.shown = true;
        prompt.title = box->windowTitle();
        prompt.text = box->text();
        prompt.details = box->detailedText();
        // QMessageBox creates the text view only when there is detailed text, so detailsShown
        // stays empty for the no-notes row.
        if (auto *detailsView = box->findChild<QTextEdit *>())
            prompt.detailsShown = detailsView->toPlainText();
        prompt.format = box->textFormat();
        for (QAbstractButton *button : box->buttons())
            prompt.roles.insert(button->text(), box->buttonRole(button));
        act(box);
    });
}

void UpdatePromptTest::yesRequestsInstaller()
{
    // Answers the installer download with 404, so after Yes the run ends with an Error box instead
    // of installing.
    NotFoundServer server;
    QVERIFY(server.listenOn(testPort()));

    TestRun run;
    prepare(run);
    Prompt prompt;
    answer(prompt, [](QMessageBox *box) { clickButton(box, QStringLiteral("Yes")); });
    run.access.checkVersion(changelist);

    QVERIFY(prompt.shown);
    QCOMPARE(prompt.title, QStringLiteral("Check for update"));
    QCOMPARE(
        prompt.text,
        QStringLiteral("New software version (3.2.1) detected, would you like to update automatically?"));
    QCOMPARE(prompt.format, Qt::PlainText);
    // The exact roles are pinned: Yes is destructive and Visit website carries YesRole;
    // QMessageBox adds Show Details... itself whenever there is detailed text.
    const QMap<QString, QMessageBox::ButtonRole> roles{
        {QStringLiteral("Yes"), QMessageBox::DestructiveRole},
        {QStringLiteral("No"), QMessageBox::NoRole},
        {QStringLiteral("Visit website"), QMessageBox::YesRole},
        {QStringLiteral("Show Details..."), QMessageBox::ActionRole}};
    QCOMPARE(prompt.roles, roles);
    // Notes are the bracket text of the first line plus the lines after it: "3.2.1
    // [fixes]\nnotes\n" gives "fixes\nnotes".
    QCOMPARE(prompt.details, QStringLiteral("fixes\nnotes"));

    // Yes starts a download and leaves the run open until the reply finishes.
    QVERIFY(!run.runEnd.ended());
    QCOMPARE(run.access.installerBaseName(), installerBase);
    QCOMPARE(run.access.urlEdit()->text(), testBaseUrl() + installerBase + QStringLiteral(".exe"));
    // The download is requested as .exe but saved under the same base name with .zip.
    QCOMPARE(run.access.fileNameEdit()->text(), installerBase + QStringLiteral(".zip"));
    QVERIFY(run.access.reply());
    QString failureTitle;
    // Armed before QTRY_VERIFY spins the event loop, during which the 404 reply raises the error
    // box.
    whenModalShows([&failureTitle](QWidget *box) {
        failureTitle = box->windowTitle();
        box->close();
    });
    QTRY_VERIFY(run.runEnd.ended()); // the 404 ends it, with a word to the user who said Yes
    QCOMPARE(failureTitle, QStringLiteral("Error"));
    const QList<QByteArray> requestHeads = server.requestHeads();
    // A single request shows that the 404 was not retried.
    QCOMPARE(requestHeads.size(), 1);
    QVERIFY2(requestHeads.first().startsWith("GET /files/" + installerBase.toUtf8() + ".exe HTTP/1.1\r\n"),
             requestHeads.first().constData());
    QVERIFY(browser.opened.isEmpty());
}

void UpdatePromptTest::answerEndsRun_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("opensVendorPage");
    // clang-format off
    QTest::newRow("No") << QStringLiteral("No") << false;
    QTest::newRow("Visit website") << QStringLiteral("Visit website") << true;
    // An empty button name means the box is dismissed with Escape.
    QTest::newRow("Escape key") << QString() << false;
    // clang-format on
}

void UpdatePromptTest::answerEndsRun()
{
    QFETCH(QString, button);
    QFETCH(bool, opensVendorPage);

    TestRun run;
    prepare(run);
    Prompt prompt;
    answer(prompt, [button](QMessageBox *box) {
        if (button.isEmpty())
            QTest::keyClick(box, Qt::Key_Escape);
        else
            clickButton(box, button);
    });
    run.access.checkVersion(changelist);

    QVERIFY(prompt.shown);
    QVERIFY(run.runEnd.ended());
    // No answer except Yes starts a request, names an installer or changes the URL field.
    QVERIFY(!run.access.reply());
    QVERIFY(run.access.installerBaseName().isEmpty());
    QCOMPARE(run.access.urlEdit()->text(), testBaseUrl());
    // Visit website opens /download on the test host and port, not the files directory.
    const QList<QUrl> vendorPage{QUrl(QStringLiteral("http://127.0.0.1:%1/download").arg(testPort()))};
    QCOMPARE(browser.opened, opensVendorPage ? vendorPage : QList<QUrl>());
}

void UpdatePromptTest::yesWithoutInstallerShowsError_data()
{
    QTest::addColumn<bool>("listingExists");
    QTest::addColumn<QByteArray>("listingContent");
    // clang-format off
    QTest::newRow("no installer line")
        << true
        << QByteArray("<a href=\"KELVANTIR_Installer_Ver_3.2.0.exe\">KELVANTIR_Installer_Ver_3.2.0.exe</a>\n"
                      "<a href=\"x\">kelvantir_installer_ver_3.2.1.exe</a>\n");
    QTest::newRow("empty listing") << true << QByteArray();
    QTest::newRow("listing missing") << false << QByteArray();
    // clang-format on
}

// The user has just agreed, so the dead end is explained before the run ends.
void UpdatePromptTest::yesWithoutInstallerShowsError()
{
    QFETCH(bool, listingExists);
    QFETCH(QByteArray, listingContent);
    // Removed for every row, so the listing-missing row runs with no file at all.
    QFile::remove(listing);
    if (listingExists)
        QVERIFY(writeFile(listing, listingContent));

    TestRun run;
    prepare(run);
    Prompt prompt;
    Prompt error;
    // Armed inside the first answer, so it catches only the box that follows Yes.
    answer(prompt, [&error](QMessageBox *box) {
        clickButton(box, QStringLiteral("Yes"));
        answer(error, [](QMessageBox *errorBox) { clickButton(errorBox, QStringLiteral("OK")); });
    });
    run.access.checkVersion(changelist);

    QVERIFY(prompt.shown);
    QVERIFY(error.shown);
    QCOMPARE(error.title, QStringLiteral("Error"));
    // Plain words that name the version; the missing file only under the details button.
    QVERIFY2(error.text.contains(QStringLiteral("3.2.1"))
                 && error.text.contains(QStringLiteral("try again later")),
             qPrintable(error.text));
    // The text names the version but not the installer file; the file name with .exe is only under
    // the details.
    QVERIFY2(!error.text.contains(installerBase), qPrintable(error.text));
    QVERIFY2(error.details.contains(installerBase + QStringLiteral(".exe")), qPrintable(error.details));
    QCOMPARE(error.format, Qt::PlainText);
    QVERIFY(run.runEnd.ended());
    QVERIFY(!run.access.reply());
    QCOMPARE(run.access.urlEdit()->text(), testBaseUrl());
}

void UpdatePromptTest::unsafeVersionGetsNoPrompt_data()
{
    QTest::addColumn<QByteArray>("firstLine");
    // clang-format off
    QTest::newRow("slash") << QByteArray("3.2/../../x [notes]\n");
    QTest::newRow("backslash") << QByteArray("3.2\\..\\x [notes]\n");
    QTest::newRow("colon") << QByteArray("3:2 [notes]\n");
    QTest::newRow("query") << QByteArray("3.2?x [notes]\n");
    QTest::newRow("wildcard") << QByteArray("3.2.* [notes]\n");
    QTest::newRow("markup") << QByteArray("3.2.1<b>x</b> [notes]\n");
    QTest::newRow("tab before bracket") << QByteArray("3.2.1\t[notes]\n");
    // clang-format on
}

void UpdatePromptTest::unsafeVersionGetsNoPrompt()
{
    QFETCH(QByteArray, firstLine);
    QVERIFY(writeFile(changelist, firstLine + "notes\n"));

    TestRun run;
    prepare(run);
    // Any modal at all fails the test: a refused version ends the run before a prompt.
    UnexpectedModalGuard guard;
    DebugCapture debug;
    run.access.checkVersion(changelist);

    QVERIFY(!guard.seen());
    QVERIFY(run.runEnd.ended());
    QVERIFY(!run.access.reply());
    QVERIFY(run.access.installerBaseName().isEmpty());
    // The refusal is left in the debug log.
    QVERIFY2(debug.messages().join('\n').contains(QStringLiteral("Refusing the version text")),
             qPrintable(debug.messages().join('\n')));
}

void UpdatePromptTest::bareVersionLineIsOffered()
{
    // No notes: the first line is the version and its line end, which is not
    // part of the version.
    QVERIFY(writeFile(changelist, "3.2.1\r\nnotes\n"));
    TestRun run;
    prepare(run);
    Prompt prompt;
    answer(prompt, [](QMessageBox *box) { clickButton(box, QStringLiteral("No")); });
    run.access.checkVersion(changelist);
    QVERIFY(prompt.shown);
    // The CR of the CRLF line end is not part of the version text.
    QVERIFY2(prompt.text.contains(QStringLiteral("(3.2.1)")), qPrintable(prompt.text));
    QVERIFY(run.runEnd.ended());
}

void UpdatePromptTest::notesUnderDetails_data()
{
    QTest::addColumn<QByteArray>("changelist");
    QTest::addColumn<QString>("details");
    // clang-format off
    QTest::newRow("notes over lines") << QByteArray("3.2.1 [Fixes]\r\n- one\r\n\r\n3.2.0 [Older]\r\n- old\r\n") << "Fixes\n- one";
    // Markup and entities stay literal, both in the details and in the rendered view.
    QTest::newRow("markup shown as text") << QByteArray("3.2.1 [<b>Bold</b> &amp; more]\n<a href=\"http://x/\">link</a>\n") << "<b>Bold</b> &amp; more\n<a href=\"http://x/\">link</a>";
    // Empty brackets give empty details, so no Show Details... button appears.
    QTest::newRow("no notes, no details button") << QByteArray("3.2.1 []\n") << "";
    // clang-format on
}

// The new version's notes under the details button, the prompt otherwise as without notes.
void UpdatePromptTest::notesUnderDetails()
{
    QFETCH(QByteArray, changelist);
    QFETCH(QString, details);
    // this-> reaches the member path, which the fetched changelist contents shadow.
    QVERIFY(writeFile(this->changelist, changelist));

    TestRun run;
    prepare(run);
    Prompt prompt;
    answer(prompt, [](QMessageBox *box) { clickButton(box, QStringLiteral("No")); });
    run.access.checkVersion(this->changelist);

    QVERIFY(prompt.shown);
    QCOMPARE(
        prompt.text,
        QStringLiteral("New software version (3.2.1) detected, would you like to update automatically?"));
    QCOMPARE(prompt.details, details);
    QCOMPARE(prompt.detailsShown, details);
    QMap<QString, QMessageBox::ButtonRole> roles{{QStringLiteral("Yes"), QMessageBox::DestructiveRole},
                                                 {QStringLiteral("No"), QMessageBox::NoRole},
                                                 {QStringLiteral("Visit website"), QMessageBox::YesRole}};
    if (!details.isEmpty())
        roles.insert(QStringLiteral("Show Details..."), QMessageBox::ActionRole);
    QCOMPARE(prompt.roles, roles);
    QVERIFY(run.runEnd.ended());
}

void UpdatePromptTest::detailsButtonInGerman()
{
    // The translators become children of the application; lines below remove and delete them
    // before any assertion can fail, so later tests run in English.
    QVERIFY(installTranslations(QLocale(QStringLiteral("de_DE"))));
    TestRun run;
    prepare(run);
    Prompt prompt;
    answer(prompt, [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    run.access.checkVersion(changelist);
    for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }

    QVERIFY(prompt.shown);
    QCOMPARE(prompt.details, QStringLiteral("fixes\nnotes"));
    // InvalidRole as the default makes a missing German label fail the comparison.
    QCOMPARE(prompt.roles.value(QStringLiteral("Details einblenden..."), QMessageBox::InvalidRole),
             QMessageBox::ActionRole);
    QVERIFY(prompt.roles.contains(QStringLiteral("Ja")));
    QVERIFY(run.runEnd.ended());
}

void UpdatePromptTest::policyShapesPrompt_data()
{
    // An empty maximum fills in a minimum interval between checks instead, so the policy takes
    // effect without capping the version.
    QTest::addColumn<QString>("maximum"); // empty: another value makes the run managed
    QTest::addColumn<QByteArray>("changelist");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("details");

    const QString managed = QStringLiteral("Updates on this computer are managed by your organization.");
    // clang-format off
    QTest::newRow("managed line before the notes") << QString() << QByteArray("3.2.1 [fixes]\nnotes\n") << true << managed + "\n\nfixes\nnotes";
    QTest::newRow("managed line alone") << QString() << QByteArray("3.2.1\n") << true << managed;
    // A version equal to the maximum is still offered.
    QTest::newRow("up to the maximum") << "3.2.1" << QByteArray("3.2.1 [fixes]\n") << true << managed + "\n\nfixes";
    QTest::newRow("over the maximum") << "3.2.0" << QByteArray("3.2.1 [fixes]\n") << false << QString();
    // A maximum of "3" sorts below 3.2.1, since an extra component makes a version greater.
    QTest::newRow("over a major line's maximum") << "3" << QByteArray("3.2.1 [fixes]\n") << false << QString();
    // clang-format on
}

// A run an administrator's policy shaped: the prompt says so under its details,
// and a version over the policy's maximum is not offered.
void UpdatePromptTest::policyShapesPrompt()
{
    QFETCH(QString, maximum);
    QFETCH(QByteArray, changelist);
    QFETCH(bool, shown);
    QFETCH(QString, details);
    QVERIFY(writeFile(this->changelist, changelist));

    PolicyRules::Policy policy;
    if (maximum.isEmpty())
        policy.minimumHoursBetweenChecks = 24;
    else
        policy.maximumVersion = maximum;
    policy.inEffect << QStringLiteral("a value");
    TestRun run;
    prepare(run);
    run.access.setPolicy(policy);
    Prompt prompt;
    answer(prompt, [](QMessageBox *box) { clickButton(box, QStringLiteral("No")); });
    DebugCapture debug;
    run.access.checkVersion(this->changelist);

    QCOMPARE(prompt.shown, shown);
    QCOMPARE(prompt.details, details);
    // A version not offered leaves its reason and the maximum in the log.
    if (!shown) {
        const QString log = debug.messages().join('\n');
        QVERIFY2(log.contains(
                     QStringLiteral("Not offering 3.2.1: the organization's policy allows versions up to ")
                     + maximum),
                 qPrintable(log));
    }
    QVERIFY(run.runEnd.ended());
}

QTEST_MAIN(UpdatePromptTest)
#include "test_update_prompt.moc"
