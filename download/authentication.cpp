#include "app/update.h"
#include "download/block_fetch.h"
#include "download/ssl_error_text.h"
#include "ui_authenticationdialog.h"

#include <QAuthenticator>
#include <QMessageBox>
#include <QNetworkReply>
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
    // The user may take their time; waiting for them is not a stalled transfer.
    transfers.holdLimits(true);
    if (blockFetch)
        blockFetch->holdLimits(true);

    QDialog authenticationDialog;
    Ui::Dialog ui;
    ui.setupUi(&authenticationDialog);
    authenticationDialog.adjustSize();
    // The realm is the peer's text: shown as it is, never as markup.
    ui.siteDescription->setTextFormat(Qt::PlainText);
    ui.siteDescription->setText(tr("%1 at %2").arg(authenticator->realm(), host));
    ui.userEdit->setText(user);
    ui.passwordEdit->setText(password);

    if (authenticationDialog.exec() == QDialog::Accepted) {
        authenticator->setUser(ui.userEdit->text());
        authenticator->setPassword(ui.passwordEdit->text());
    }
    transfers.holdLimits(false);
    if (blockFetch)
        blockFetch->holdLimits(false);
}

void Update::sslErrors(QNetworkReply *, const QList<QSslError> &errors)
{
    transfers.holdLimits(true);

    QStringList errorStrings;
    for (const QSslError &error : errors)
        errorStrings << error.errorString();

    if (QMessageBox::warning(this, tr("SSL Errors"), sslErrorMessage(errorStrings),
                             QMessageBox::Ignore | QMessageBox::Abort, QMessageBox::NoButton)
        == QMessageBox::Ignore) {
        if (reply)
            reply->ignoreSslErrors();
    }
    transfers.holdLimits(false);
}
