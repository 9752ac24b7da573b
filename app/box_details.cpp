#include "app/box_details.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTextEdit>

void reachDetails(QMessageBox &box)
{
    if (box.detailedText().isEmpty())
        return;
    // The box's only text field is the one holding its details.
    auto *details = box.findChild<QTextEdit *>();
    if (!details)
        return;
    details->setFocusPolicy(Qt::StrongFocus);
    details->setAccessibleName(QCoreApplication::translate("Update", "Details"));
}
