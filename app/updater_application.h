#ifndef UPDATER_APPLICATION_H
#define UPDATER_APPLICATION_H

#include "download/network_thread_hold.h"

#include <QApplication>

using UpdaterApplication = NetworkHoldingApplication<QApplication>;

#endif
