#ifndef RUN_END_H
#define RUN_END_H

#include <QObject>

// A run ends when the Update window is closed, and only then. The toolkit's own
// rule (quit when the last visible window closes) fires on the update prompt and
// on any message box whose parent is the hidden window, and does nothing when the
// window is closed before the event loop runs; so the entry point turns it off and
// quits on runEnded() instead. It only observes, so tests can watch runs with it.
class RunEnd : public QObject
{
    Q_OBJECT

public:
    // Watches every close event of the application for the Update window.
    RunEnd();
    ~RunEnd() override;

    // True once the Update window has been closed.
    bool ended() const { return hasEnded; }

    // Ends the run from outside it (a termination signal): closes the Update
    // window, and the quit that follows ends the loop of any box open meanwhile.
    void endRun();

signals:
    void runEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool hasEnded = false;
};

#endif
