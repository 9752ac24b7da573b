#ifndef ERROR_BOX_H
#define ERROR_BOX_H

#include <QString>

class QWidget;

// Tells the user that the update they agreed to did not happen: text says in
// plain words what happened and what they can do; details holds the technical
// reason, shown only under the box's details button. Both are plain text,
// never markup, since parts of them come from the server. Modal; returns when
// the user closes the box.
void showUpdateError(QWidget *parent, const QString &text, const QString &details);

#endif
