#include "app/update.h"
#include "ui_authenticationdialog.h"

#include <QAuthenticator>
#include <QNetworkProxy>

// A proxy that asks for credentials gets the form a server gets, naming the
// proxy's realm and host, prefilled with what the proxy settings carry.
void Update::proxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator)
{
    // The user may take their time; waiting for them is not a stalled transfer.
    idleTimer.stop();

    QDialog authenticationDialog;
    Ui::Dialog ui;
    ui.setupUi(&authenticationDialog);
    authenticationDialog.adjustSize();
    // The realm is the proxy's text: shown as it stands, never as markup.
    ui.siteDescription->setTextFormat(Qt::PlainText);
    ui.siteDescription->setText(tr("%1 at %2").arg(authenticator->realm(), proxy.hostName()));
    ui.userEdit->setText(proxy.user());
    ui.passwordEdit->setText(proxy.password());

    if (authenticationDialog.exec() == QDialog::Accepted) {
        authenticator->setUser(ui.userEdit->text());
        authenticator->setPassword(ui.passwordEdit->text());
    }
    if (reply)
        idleTimer.start();
}
