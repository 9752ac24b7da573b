#ifndef TERMINATION_SIGNALS_H
#define TERMINATION_SIGNALS_H

class RunEnd;

// POSIX: SIGTERM (kill, a logout or shutdown), SIGHUP (the terminal gone) and
// SIGINT (Ctrl-C) end the run through runEnd, the way closing it does, so that
// its directory is cleaned as on any other end. The handler only writes the
// signal's number to a socket pair; a notifier on the GUI thread reads it and
// ends the run there, also from inside a message box or the prompt.
//
// Windows sends console control events to console programs only; this is a GUI
// program, which a logoff or "End task" ends without them. There this does
// nothing, and the sweep of the next run's start removes what was left.
void endRunOnTerminationSignals(RunEnd &runEnd);

// True once one of those signals has come, even while the event loop is blocked
// (the unpack waits on the GUI thread, so the notifier is not heard before it
// returns). Never true on Windows.
bool terminationRequested();

#endif
