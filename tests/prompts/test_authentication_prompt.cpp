#include "app/run_end.h"
#include "test_helpers.h"
#include "test_servers.h"
#include "update_test_access.h"
#include "rules/update_names.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The credential form against nginx guarding the files directory with HTTP
// Basic authentication.
class AuthenticationPromptTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void formPrefilledFromUrlAndAcceptedCredentialsDownload();
    void rejectedCredentialsBringFreshFormAndCancelEndsRun();
    void realmShownAsPlainText();
    void passwordStaysOutOfDebugStreamAndStatus_data();
    void passwordStaysOutOfDebugStreamAndStatus();

private:
    QTemporaryDir root;
    QTemporaryDir config;
    QTemporaryDir downloads;
    std::unique_ptr<NginxServer> server;
};

namespace {

const QString realm = QStringLiteral("Updates");
const QString user = QStringLiteral("user x");
const QString password = QStringLiteral("open sesame");

// What one form showed, and how the "user" answered it.
struct Form
{
    QString title;
    QString site;
    QString user;
    QString password;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    Qt::TextFormat siteFormat = Qt::AutoText;
};

struct Answer
{
    QString user;
    QString password;
    bool accept;
};

// Answers the credential forms as they show up, one answer per form, and
// cancels a form beyond the answers; records every form. It stops answering
// when it goes out of scope, so no answer of one test reaches the next.
class FormAnswerer
{
public:
    explicit FormAnswerer(QList<Answer> answers)
        : state(std::make_shared<State>())
    {
        state->answers = std::move(answers);
        watch(state);
    }
    ~FormAnswerer() { state->active = false; }
    QList<Form> seen() const { return state->seen; }

private:
    struct State
    {
        QList<Answer> answers;
        QList<Form> seen;
        bool active = true;
    };

    static void watch(std::shared_ptr<State> state)
    {
        whenModalShows([state](QWidget *dialog) {
            if (!state->active)
                return;
            auto *userEdit = dialog->findChild<QLineEdit *>(QStringLiteral("userEdit"));
            auto *passwordEdit = dialog->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
            auto *site = dialog->findChild<QLabel *>(QStringLiteral("siteDescription"));
            if (!userEdit || !passwordEdit || !site) {
                qobject_cast<QDialog *>(dialog)->reject();
                return;
            }
            state->seen << Form{dialog->windowTitle(),    site->text(),
                                userEdit->text(),         passwordEdit->text(),
                                passwordEdit->echoMode(), site->textFormat()};
            const Answer answer = state->answers.isEmpty() ? Answer{QString(), QString(), false}
                                                           : state->answers.takeFirst();
            // Accepted credentials may be refused, which brings the next form.
            if (answer.accept)
                watch(state);
            userEdit->setText(answer.user);
            passwordEdit->setText(answer.password);
            clickButton(dialog, answer.accept ? QStringLiteral("OK") : QStringLiteral("Cancel"));
        });
    }

    std::shared_ptr<State> state;
};

// The secret as it may appear: as typed and percent-encoded inside a URL.
QStringList secretForms(const QString &secret)
{
    return {secret, QString::fromUtf8(QUrl::toPercentEncoding(secret))};
}

} // namespace

void AuthenticationPromptTest::initTestCase()
{
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("files")));
    QVERIFY(writeFile(root.filePath(QStringLiteral("files/KELVANTIR_Changelist.txt")), "3.2.1 [x]\n"));

    QProcess hash;
    hash.start(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-apr1"), password});
    QVERIFY(hash.waitForFinished(10000));
    QCOMPARE(hash.exitCode(), 0);
    const QString htpasswd = config.filePath(QStringLiteral("htpasswd"));
    QVERIFY(writeFile(htpasswd, user.toUtf8() + ':' + hash.readAllStandardOutput()));

    // /moved/ answers with a relative Location, so the next hop keeps the
    // user information of the requested URL.
    server = std::make_unique<NginxServer>(
        root.path(), freePort(),
        QStringLiteral("absolute_redirect off;\n"
                       "location /files/ { auth_basic \"%1\"; auth_basic_user_file %2; }\n"
                       "location = /moved/ { return 302 /files/; }\n"
                       "location /markup/ { auth_basic \"<h1 style=color:red>Session expired</h1>\";"
                       " auth_basic_user_file %2; }\n")
            .arg(realm, htpasswd));
    QVERIFY2(server->start(), qPrintable(server->errorLog()));
}

void AuthenticationPromptTest::init()
{
    resetUpdateNames();
    // The saved listings then offer nothing, and the run ends after the listing.
    UpdateNames::changelistName = QStringLiteral("Nothing_Changelist.txt");
    QVERIFY(emptyDirectory(downloads.path()));
}

// The URL's password is wrong, so the network layer's own attempt with it is
// refused and the form comes up, prefilled from the URL.
void AuthenticationPromptTest::formPrefilledFromUrlAndAcceptedCredentialsDownload()
{
    Update window;
    UpdateTestAccess access(window);
    DebugCapture debug;
    FormAnswerer forms({{user, password, true}});
    access.download(QStringLiteral("http://user%20x:p%40ss@127.0.0.1:%1/files/").arg(server->port()),
                    QString(), downloads.path());
    QTRY_VERIFY_WITH_TIMEOUT(!access.reply(), 15000);

    QCOMPARE(forms.seen().size(), 1);
    const Form form = forms.seen().first();
    QCOMPARE(form.title, QStringLiteral("Http authentication required"));
    QCOMPARE(form.site, QStringLiteral("Updates at 127.0.0.1"));
    QCOMPARE(form.user, user);
    QCOMPARE(form.password, QStringLiteral("p@ss"));
    QCOMPARE(form.echo, QLineEdit::Password);

    QVERIFY2(access.statusLabel()->text().startsWith(QStringLiteral("Downloaded ")),
             qPrintable(access.statusLabel()->text()));
    QVERIFY(readFile(downloads.filePath(QStringLiteral("download.txt")))
                .contains("KELVANTIR_Changelist.txt</a>"));
    for (const QString &secret : secretForms(password) + secretForms(QStringLiteral("p@ss")))
        QVERIFY2(!debug.messages().join('\n').contains(secret), qPrintable(debug.messages().join('\n')));
}

// The realm is the server's text: markup in it is shown as it is, so it can
// neither restyle the form nor hide the host.
void AuthenticationPromptTest::realmShownAsPlainText()
{
    Update window;
    UpdateTestAccess access(window);
    FormAnswerer forms({});
    access.download(server->url(QStringLiteral("/markup/")), QString(), downloads.path());
    QTRY_VERIFY_WITH_TIMEOUT(!access.reply(), 15000);

    QCOMPARE(forms.seen().size(), 1);
    QCOMPARE(forms.seen().first().site,
             QStringLiteral("<h1 style=color:red>Session expired</h1> at 127.0.0.1"));
    QCOMPARE(forms.seen().first().siteFormat, Qt::PlainText);
}

void AuthenticationPromptTest::rejectedCredentialsBringFreshFormAndCancelEndsRun()
{
    Update window;
    RunEnd runEnd;
    UpdateTestAccess access(window);
    DebugCapture debug;
    // Each refused answer brings another form; the third one is cancelled.
    FormAnswerer forms(
        {{user, QStringLiteral("wrong one"), true}, {user, QStringLiteral("wrong two"), true}});
    access.download(server->url(QStringLiteral("/files/")), QString(), downloads.path());
    QVERIFY(!runEnd.ended());
    QTRY_VERIFY_WITH_TIMEOUT(runEnd.ended(), 15000);

    QCOMPARE(forms.seen().size(), 3);
    for (const Form &form : forms.seen()) {
        QCOMPARE(form.site, QStringLiteral("Updates at 127.0.0.1"));
        // Fresh: prefilled from the URL, which has no user information, not with what was typed.
        QCOMPARE(form.user, QString());
        QCOMPARE(form.password, QString());
    }
    QVERIFY2(access.statusLabel()->text().startsWith(QStringLiteral("Download failed:\n")),
             qPrintable(access.statusLabel()->text()));
    QVERIFY(!QFile::exists(downloads.filePath(QStringLiteral("download.txt"))));
    QVERIFY(!access.reply());
    for (const QString &secret : {QStringLiteral("wrong one"), QStringLiteral("wrong two")}) {
        QVERIFY(!debug.messages().join('\n').contains(secret));
        QVERIFY(!access.statusLabel()->text().contains(secret));
    }
}

// Passwords carried in the URL, through every path that logs a URL or puts
// the network layer's error text into the status line.
void AuthenticationPromptTest::passwordStaysOutOfDebugStreamAndStatus_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("urlPassword");
    QTest::addColumn<bool>("startTwice");
    QTest::addColumn<QString>("statusStart");

    // clang-format off
    // Followed with the URL's credentials, which the server accepts: no form.
    QTest::newRow("redirect hop logged") << "/moved/" << password << false << "Downloaded ";
    QTest::newRow("refused password, form cancelled") << "/files/" << "p@ss" << false << "Download failed:\n";
    QTest::newRow("missing file") << "/files/missing.txt" << password << false << "Download failed:\n";
    QTest::newRow("second start while one runs") << "/files/" << password << true << "Downloaded ";
    // clang-format on
}

void AuthenticationPromptTest::passwordStaysOutOfDebugStreamAndStatus()
{
    QFETCH(QString, path);
    QFETCH(QString, urlPassword);
    QFETCH(bool, startTwice);
    QFETCH(QString, statusStart);

    Update window;
    UpdateTestAccess access(window);
    DebugCapture debug;
    FormAnswerer forms({});
    QUrl url(server->url(path));
    url.setUserName(user);
    url.setPassword(urlPassword);
    access.download(url.toString(), QString(), downloads.path());
    if (startTwice)
        access.download(url.toString(), QString(), downloads.path());
    QTRY_VERIFY_WITH_TIMEOUT(!access.reply(), 15000);

    const QString status = access.statusLabel()->text();
    QVERIFY2(status.startsWith(statusStart), qPrintable(status));
    const QString log = debug.messages().join('\n');
    if (path == QLatin1String("/moved/"))
        QVERIFY2(log.contains(QStringLiteral("127.0.0.1:%1/files/").arg(server->port())), qPrintable(log));
    if (startTwice)
        QVERIFY2(log.contains(QStringLiteral("already running")), qPrintable(log));
    for (const QString &secret : secretForms(urlPassword)) {
        QVERIFY2(!log.contains(secret), qPrintable(log));
        QVERIFY2(!status.contains(secret), qPrintable(status));
    }
}

QTEST_MAIN(AuthenticationPromptTest)
#include "test_authentication_prompt.moc"
