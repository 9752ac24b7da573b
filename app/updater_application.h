#ifndef UPDATER_APPLICATION_H
#define UPDATER_APPLICATION_H

#include <QApplication>

// The application object. Every event of every thread passes its notify(),
// which is where the network thread waits for a NetworkThreadHold.
class UpdaterApplication : public QApplication
{
public:
    UpdaterApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

#endif
