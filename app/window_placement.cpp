/*
 * Sizes a window to a fifth of the screen's available area and centres it in that area's size.
 */
#include "app/window_placement.h"

#include <QScreen>
#include <QWidget>

QSize windowSizeFor(const QSize &available)
{
    return QSize(available.width() / 5, available.height() / 5);
}

QPoint windowPositionFor(const QSize &available, const QSize &windowSize)
{
    // For 1920x1080 available, a 384x216 window is placed at (768, 432).
    return QPoint((available.width() - windowSize.width()) / 2,
                  (available.height() - windowSize.height()) / 2);
}

void placeWindow(QWidget &window)
{
    const QSize available = window.screen()->availableGeometry().size();
    window.resize(windowSizeFor(available));
    // The size is read back because resize may be held to the widget's minimum or maximum size.
    window.move(windowPositionFor(available, QSize(window.width(), window.height())));
}
