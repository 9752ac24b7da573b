#include "app/update.h"
#include "app/window_made.h"
#include "download/block_fetch.h"
#include "download/ssl_error_text.h"
#include "ui_authenticationdialog.h"

#include <QAuthenticator>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPointer>
#include <QSslError>

void Update::slotAuthenticationRequired(QNetworkReply *, QAuthenticator *authenticator)
{
    askForCredentials(authenticator, currentUrl.host(), currentUrl.userName(QUrl::FullyDecoded),
                      currentUrl.password(QUrl::FullyDecoded));
}

// The credential form for a server or a proxy, naming its realm and host.
void Update::askForCredentials(QAuthenticator *authenticator, const QString &host, const QString &user,
                               const QString &password)
{
    QDialog authenticationDialog;
    Ui::Dialog ui;
    ui.setupUi(&authenticationDialog);
    // The labels are the fields' buddies, yet a screen reader is told no name
    // for a field unless it has one of its own: its label's text.
    ui.userEdit->setAccessibleName(ui.label_2->text());
    ui.passwordEdit->setAccessibleName(ui.label_3->text());
    authenticationDialog.adjustSize();
    // The realm is the peer's text: shown as it is, never as markup.
    ui.siteDescription->setTextFormat(Qt::PlainText);
    ui.siteDescription->setText(tr("%1 at %2").arg(authenticator->realm(), host));
    ui.userEdit->setText(user);
    ui.passwordEdit->setText(password);

    if (!windowMade(authenticationDialog))
        return;
    holdTransfers(true);
    const bool accepted = authenticationDialog.exec() == QDialog::Accepted;
    holdTransfers(false);
    if (accepted) {
        authenticator->setUser(ui.userEdit->text());
        authenticator->setPassword(ui.passwordEdit->text());
    }
}

// errorsMet is the reply whose connection met the errors: the window's own
// transfer or one of the block fetch's, so Ignore goes to it and no other.
void Update::sslErrors(QNetworkReply *errorsMet, const QList<QSslError> &errors)
{
    QStringList errorStrings;
    for (const QSslError &error : errors)
        errorStrings << error.errorString();

    // Going on past a certificate error takes a deliberate Ignore: Enter,
    // Escape and closing the box all answer Abort.
    QMessageBox box(QMessageBox::Warning, tr("SSL Errors"), sslErrorMessage(errorStrings),
                    QMessageBox::Ignore | QMessageBox::Abort, this);
    box.setDefaultButton(QMessageBox::Abort);
    box.setEscapeButton(QMessageBox::Abort);
    if (!windowMade(box))
        return;
    const QPointer<QNetworkReply> asking(errorsMet);
    holdTransfers(true);
    box.exec();
    holdTransfers(false);
    if (box.clickedButton() == box.button(QMessageBox::Ignore) && asking)
        asking->ignoreSslErrors();
}

// The user may take their time: waiting for them is not a stalled transfer,
// neither the window's own nor the block fetch's.
void Update::holdTransfers(bool hold)
{
    transfers.holdLimits(hold);
    if (blockFetch)
        blockFetch->holdLimits(hold);
}
