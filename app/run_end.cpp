#include "app/run_end.h"

#include "app/update.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>

RunEnd::RunEnd()
{
    QCoreApplication::instance()->installEventFilter(this);
}

RunEnd::~RunEnd()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool RunEnd::eventFilter(QObject *watched, QEvent *event)
{
    // The hidden window never refuses a close, so its close event ends the run.
    if (event->type() == QEvent::Close && !hasEnded && qobject_cast<Update *>(watched)) {
        hasEnded = true;
        // Says in the support log that the run got to its end, not stuck or killed.
        qInfo() << "Run ended";
        emit runEnded();
    }
    return false;
}

void RunEnd::endRun()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (qobject_cast<Update *>(window))
            window->close();
    }
}
