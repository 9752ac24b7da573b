#ifndef ERROR_BOX_H
#define ERROR_BOX_H

#include <QString>

class QWidget;

// An "Error" box: text says in plain words what happened and what the user can
// do; details, when not empty, holds the technical reason, shown only under the
// box's details button. Both are plain text, never markup, since parts of them
// come from the server or the archiver. Both also go to the debug stream, as a
// warning, so the support log tells what the user saw. Modal; returns when the
// box is closed. The boxes of a failed update carry the warning icon; the
// window's own two boxes about its fields (an invalid address, a file that
// cannot be saved) carry the information icon.
enum class ErrorBoxIcon { Warning, Information };
void showErrorBox(QWidget *parent, const QString &text, const QString &details,
                  ErrorBoxIcon icon = ErrorBoxIcon::Warning);

#endif
