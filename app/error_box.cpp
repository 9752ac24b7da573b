#include "app/error_box.h"
#include "app/box_details.h"

#include "app/window_made.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>

void showErrorBox(QWidget *parent, const QString &text, const QString &details, ErrorBoxIcon icon)
{
    // For the support log, which keeps warnings whatever came before: the box
    // itself is gone once the user closes it.
    if (details.isEmpty())
        qWarning().noquote() << "Error:" << text;
    else
        qWarning().noquote() << "Error:" << text << "Details:" << details;

    QMessageBox box(icon == ErrorBoxIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                    QCoreApplication::translate("Update", "Error"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(details);
    reachDetails(box);
    // Return answers OK, not the details button.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    if (windowMade(box))
        box.exec();
}
