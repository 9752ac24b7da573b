#include "download/network_thread_hold.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QMutex>
#include <QThread>

namespace {

QMutex holdMutex;
// Set by a hold, taken by the first request the network thread starts after it.
QAtomicInt startPending;
QAtomicInt unheldReported;
// Never reached in practice: the program holds for the few microseconds
// between the request and its size. Bounded so nothing can hang on it.
constexpr int holdLimitMs = 2000;
const QString startedMark = QStringLiteral("updater: started");

// The object that carries one request in the network thread. The first
// event it receives there is the start of its request.
bool startsRequest(QObject *receiver, QEvent *event)
{
    if (event->type() != QEvent::MetaCall
        || qstrcmp(receiver->metaObject()->className(), "QHttpThreadDelegate") != 0
        || QThread::currentThread() == QCoreApplication::instance()->thread()
        || !receiver->objectName().isEmpty())
        return false;
    receiver->setObjectName(startedMark);
    return true;
}

} // namespace

NetworkThreadHold::NetworkThreadHold()
{
    holdMutex.lock();
    startPending.storeRelease(1);
}

NetworkThreadHold::~NetworkThreadHold()
{
    holdMutex.unlock();
}

bool NetworkThreadHold::startsHeldRequest(QObject *receiver, QEvent *event)
{
    if (!startsRequest(receiver, event) || !startPending.testAndSetOrdered(1, 0))
        return false;
    if (holdMutex.tryLock(holdLimitMs))
        holdMutex.unlock();
    return true;
}

void NetworkThreadHold::reportUnheldStart()
{
    // A start the hold recognises takes the pending mark before the request goes out.
    if (startPending.testAndSetOrdered(1, 0) && unheldReported.testAndSetOrdered(0, 1))
        qWarning().noquote() << "A download went unheld: the start of its request was not recognised in Qt"
                             << qVersion() << "so its body is not bounded in memory";
}

void NetworkThreadHold::takeQueuedEvents(QObject *receiver)
{
    // The size was queued behind the start; take it before the socket is read.
    QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}
