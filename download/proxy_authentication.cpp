#include "app/update.h"

#include <QAuthenticator>
#include <QNetworkProxy>

// A proxy that asks for credentials gets the form a server gets, naming the
// proxy's realm and host, prefilled with what the proxy settings carry.
void Update::proxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator)
{
    askForCredentials(authenticator, proxy.hostName(), proxy.user(), proxy.password());
}
