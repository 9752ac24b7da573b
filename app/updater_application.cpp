/*
 * Passes each event the application delivers to NetworkThreadHold::notify, which is handed the
 * plain QApplication delivery as the way to deliver it.
 */
#include "app/updater_application.h"

#include "download/network_thread_hold.h"

UpdaterApplication::UpdaterApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{ }

bool UpdaterApplication::notify(QObject *receiver, QEvent *event)
{
    return NetworkThreadHold::notify(receiver, event, [&] { return QApplication::notify(receiver, event); });
}
