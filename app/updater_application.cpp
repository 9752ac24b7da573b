#include "app/updater_application.h"

#include "download/network_thread_hold.h"

UpdaterApplication::UpdaterApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{ }

bool UpdaterApplication::notify(QObject *receiver, QEvent *event)
{
    if (!NetworkThreadHold::startsHeldRequest(receiver, event))
        return QApplication::notify(receiver, event);
    const bool handled = QApplication::notify(receiver, event);
    NetworkThreadHold::takeQueuedEvents(receiver);
    return handled;
}
