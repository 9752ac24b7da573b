#include "test_helpers.h"
#include "ui_authenticationdialog.h"
#include "update_test_access.h"

#include <QAuthenticator>
#include <QtTest>

// The credential form as built, and what its answers hand to the network layer.
class AuthenticationFormTest : public QObject
{
    Q_OBJECT

private slots:
    void dialogSettings();
    void existingObjectNameKept();
    void gridCell_data();
    void gridCell();
    void widgetSettings();
    void tabOrderAndButtons();
    void answerReachesAuthenticator_data();
    void answerReachesAuthenticator();
};

void AuthenticationFormTest::dialogSettings()
{
    QDialog dialog;
    Ui::Dialog ui;
    ui.setupUi(&dialog);
    QCOMPARE(dialog.objectName(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.size(), QSize(389, 243));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Http authentication required"));
    QCOMPARE(dialog.layout(), ui.gridLayout);
    QCOMPARE(ui.gridLayout->objectName(), QStringLiteral("gridLayout"));
}

void AuthenticationFormTest::existingObjectNameKept()
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("credentials"));
    Ui::Dialog ui;
    ui.setupUi(&dialog);
    QCOMPARE(dialog.objectName(), QStringLiteral("credentials"));
}

void AuthenticationFormTest::gridCell_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("columnSpan");
    QTest::addColumn<QString>("text");

    // clang-format off
    QTest::newRow("label") << "label" << QByteArray("QLabel") << 0 << 0 << 2
                           << "You need to supply a Username and a Password to access this site";
    QTest::newRow("label_4") << "label_4" << QByteArray("QLabel") << 1 << 0 << 1 << "Site:";
    QTest::newRow("siteDescription") << "siteDescription" << QByteArray("QLabel") << 1 << 1 << 1 << "%1 at %2";
    QTest::newRow("label_2") << "label_2" << QByteArray("QLabel") << 2 << 0 << 1 << "Username:";
    QTest::newRow("userEdit") << "userEdit" << QByteArray("QLineEdit") << 2 << 1 << 1 << "";
    QTest::newRow("label_3") << "label_3" << QByteArray("QLabel") << 3 << 0 << 1 << "Password:";
    QTest::newRow("passwordEdit") << "passwordEdit" << QByteArray("QLineEdit") << 3 << 1 << 1 << "";
    QTest::newRow("buttonBox") << "buttonBox" << QByteArray("QDialogButtonBox") << 5 << 0 << 2 << "";
    // clang-format on
}

void AuthenticationFormTest::gridCell()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, className);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, columnSpan);
    QFETCH(QString, text);

    QDialog dialog;
    Ui::Dialog ui;
    ui.setupUi(&dialog);
    auto *widget = dialog.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget(), &dialog);
    QCOMPARE(QByteArray(widget->metaObject()->className()), className);
    int r, c, rs, cs;
    ui.gridLayout->getItemPosition(ui.gridLayout->indexOf(widget), &r, &c, &rs, &cs);
    QCOMPARE(QList<int>({r, c, rs, cs}), QList<int>({row, column, 1, columnSpan}));
    QCOMPARE(ui.gridLayout->itemAtPosition(row, column)->alignment(), Qt::Alignment());
    if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), text);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        QCOMPARE(edit->text(), text);
}

void AuthenticationFormTest::widgetSettings()
{
    QDialog dialog;
    Ui::Dialog ui;
    ui.setupUi(&dialog);

    QVERIFY(ui.siteDescription->font().bold());
    QCOMPARE(ui.siteDescription->font().weight(), 75);
    QVERIFY(ui.siteDescription->wordWrap());
    QVERIFY(!ui.label->wordWrap());
    QVERIFY(!ui.label->font().bold());
    QCOMPARE(ui.passwordEdit->echoMode(), QLineEdit::Password);
    QCOMPARE(ui.userEdit->echoMode(), QLineEdit::Normal);
    QCOMPARE(ui.buttonBox->orientation(), Qt::Horizontal);
    QCOMPARE(ui.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    QLayoutItem *cell = ui.gridLayout->itemAtPosition(4, 0);
    QVERIFY(cell);
    QSpacerItem *spacer = cell->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizeHint(), QSize(20, 40));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

// Synthetic input in the whole-program run relies on this order: user name,
// Tab, password, Return.
void AuthenticationFormTest::tabOrderAndButtons()
{
    QDialog dialog;
    Ui::Dialog ui;
    ui.setupUi(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    ui.userEdit->setFocus();
    QTRY_VERIFY(ui.userEdit->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(ui.passwordEdit->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->parentWidget(), ui.buttonBox);

    QTest::keyClick(ui.passwordEdit, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    dialog.show();
    ui.buttonBox->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// The slot itself, with an authenticator of the test's own: accepted answers
// are handed over as typed, even when empty; refused ones leave it untouched.
void AuthenticationFormTest::answerReachesAuthenticator_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("handedOver");

    // clang-format off
    QTest::newRow("OK") << "user x" << " p@ss " << "OK" << true;
    QTest::newRow("OK, both empty") << "" << "" << "OK" << true;
    QTest::newRow("Return") << "u" << "p" << "Return" << true;
    QTest::newRow("Cancel") << "u" << "p" << "Cancel" << false;
    QTest::newRow("Escape") << "u" << "p" << "Escape" << false;
    QTest::newRow("window closed") << "u" << "p" << "close" << false;
    // clang-format on
}

void AuthenticationFormTest::answerReachesAuthenticator()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, action);
    QFETCH(bool, handedOver);

    Update window;
    QAuthenticator authenticator;
    QVERIFY(authenticator.isNull());
    bool answered = false;
    whenModalShows([&](QWidget *dialog) {
        answered = true;
        dialog->findChild<QLineEdit *>(QStringLiteral("userEdit"))->setText(user);
        auto *passwordEdit = dialog->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
        passwordEdit->setText(password);
        if (action == QLatin1String("Return"))
            QTest::keyClick(passwordEdit, Qt::Key_Return);
        else if (action == QLatin1String("Escape"))
            QTest::keyClick(passwordEdit, Qt::Key_Escape);
        else if (action == QLatin1String("close"))
            dialog->close();
        else
            clickButton(dialog, action);
    });
    QVERIFY(QMetaObject::invokeMethod(&window, "slotAuthenticationRequired", Qt::DirectConnection,
                                      Q_ARG(QNetworkReply *, nullptr),
                                      Q_ARG(QAuthenticator *, &authenticator)));
    QVERIFY(answered);
    QCOMPARE(!authenticator.isNull(), handedOver);
    QCOMPARE(authenticator.user(), handedOver ? user : QString());
    QCOMPARE(authenticator.password(), handedOver ? password : QString());
}

QTEST_MAIN(AuthenticationFormTest)
#include "test_authentication_form.moc"
