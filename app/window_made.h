#ifndef WINDOW_MADE_H
#define WINDOW_MADE_H

class QWidget;

// Makes the native window of a top-level widget before it is shown, and says
// whether the platform made it. Where it cannot (no interactive desktop, a
// desktop heap used up, a display that refuses) the toolkit leaves the widget
// without one: it never shows, and a modal loop on it would wait for good.
// Logs why when it was not made; the caller then ends the run as if the user
// had said no.
bool windowMade(QWidget &window);

#endif
