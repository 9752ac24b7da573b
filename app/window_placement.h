#ifndef WINDOW_PLACEMENT_H
#define WINDOW_PLACEMENT_H

#include <QPoint>
#include <QSize>

class QWidget;

// The hidden window is sized to a fifth of the available screen area and centred
// by plain arithmetic from (0, 0): dialogs that take it as parent centre over it.
QSize windowSizeFor(const QSize &available);
QPoint windowPositionFor(const QSize &available, const QSize &windowSize);

// Applies both to the window, reading its size back between them.
void placeWindow(QWidget &window);

#endif
