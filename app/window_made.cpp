/*
 * Forces a widget's native window into existence before it is shown and reports whether the
 * platform backed it, logging the title, class and platform name when it did not.
 */
#include "app/window_made.h"

#include <QDebug>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

bool windowMade(QWidget &window)
{
    // Makes it now; showing it later reuses it.
    window.winId();
    const QWindow *made = window.windowHandle();
    // A QWindow with no platform handle means the platform refused to make the native window.
    if (made && made->handle())
        return true;
    qWarning().noquote() << QStringLiteral(
                                "Could not show the window \"%1\" (%2): the %3 display made no window "
                                "for it; ending the run")
                                .arg(window.windowTitle(), QLatin1String(window.metaObject()->className()),
                                     QGuiApplication::platformName());
    return false;
}
