#include "app/file_size_signal.h"
#include "app/run_end.h"
#include "app/update.h"
#include "app/window_placement.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    ignoreFileSizeSignal();
    QApplication app(argc, argv);
    // The run ends when the Update window closes (see RunEnd), not when a prompt does.
    QApplication::setQuitOnLastWindowClosed(false);
    RunEnd runEnd;
    QObject::connect(&runEnd, &RunEnd::runEnded, &app, &QCoreApplication::quit);

    Update window;
    placeWindow(window);
    window.hide();
    // Closed during construction (no product, or the first download could not start).
    if (runEnd.ended())
        return 0;
    return app.exec();
}
