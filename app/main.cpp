#include "app/file_size_signal.h"
#include "app/run_end.h"
#include "app/support_log.h"
#include "app/termination_signals.h"
#include "app/translations.h"
#include "app/update.h"
#include "app/updater_application.h"
#include "app/window_placement.h"

#include <QNetworkProxyFactory>

int main(int argc, char *argv[])
{
    ignoreFileSizeSignal();
    // Dialogs in proportion on high-density screens; only takes effect before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    UpdaterApplication app(argc, argv);
    SupportLog::start();
    installTranslations(QLocale::system());
    // Behind an office proxy every request must go through it: the platform's settings
    // (the proxy variables here, the system settings on Windows).
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    // The run ends when the Update window closes (see RunEnd), not when a prompt does.
    QApplication::setQuitOnLastWindowClosed(false);
    RunEnd runEnd;
    QObject::connect(&runEnd, &RunEnd::runEnded, &app, &QCoreApplication::quit);
    // Before the run directory exists, so no signal ends the run without cleaning it.
    endRunOnTerminationSignals(runEnd);

    Update window;
    placeWindow(window);
    window.hide();
    // Closed during construction (no product, or the first download could not start).
    if (runEnd.ended())
        return 0;
    return app.exec();
}
