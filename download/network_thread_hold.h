#ifndef NETWORK_THREAD_HOLD_H
#define NETWORK_THREAD_HOLD_H

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QEvent;
class QObject;
QT_END_NAMESPACE

// Qt 5 hands a reply's read buffer size to its network thread as an event
// queued behind the start of the request. When that thread starts the request
// and meets the response before the size arrives (the program's thread was
// taken off the processor in between, as happens on a busy machine), it reads
// the body with no limit for as long as the socket has data, and the bytes it
// passed on meanwhile are never counted against the limit afterwards: the
// body then piles up in memory.
//
// While a NetworkThreadHold lives, the network thread waits at the start of
// the next request, and takes the events queued for that request meanwhile
// (the size) right after starting it, before it reads the socket. The program
// keeps the hold from just before the request until its size is set.
//
// The start is recognised by the name of a private class of the toolkit; where
// that differs, nothing is held and the bound is lost, which the program says
// in its log (reportUnheldStart).
class NetworkThreadHold
{
public:
    NetworkThreadHold();
    ~NetworkThreadHold();
    NetworkThreadHold(const NetworkThreadHold &) = delete;
    NetworkThreadHold &operator=(const NetworkThreadHold &) = delete;

    // For the application object's notify(), which sees every event in every
    // thread: delivers the event with deliver() (the base class's notify). The
    // start of a held request waits for the hold to end first, and the events
    // queued for that request meanwhile are delivered right after it.
    template <typename Deliver> static bool notify(QObject *receiver, QEvent *event, Deliver deliver)
    {
        if (!startsHeldRequest(receiver, event))
            return deliver();
        const bool handled = deliver();
        takeQueuedEvents(receiver);
        return handled;
    }

    // Call once the request made under the last hold has delivered data. When
    // its start went past unrecognised, warns, once per run.
    static void reportUnheldStart();

private:
    static bool startsHeldRequest(QObject *receiver, QEvent *event);
    static void takeQueuedEvents(QObject *receiver);
};

// The application object (Base: QCoreApplication or QApplication) of a
// program that keeps its replies bounded: every event of every thread passes
// its notify(), which is where the network thread waits for a hold.
template <typename Base> class NetworkHoldingApplication : public Base
{
public:
    using Base::Base;
    bool notify(QObject *receiver, QEvent *event) override
    {
        return NetworkThreadHold::notify(receiver, event, [&] { return Base::notify(receiver, event); });
    }
};

#endif
