#include "download/progress_dialog.h"

#include <QProgressBar>

#include <limits>

ProgressRange progressRange(qint64 bytesRead, qint64 totalBytes)
{
    ProgressRange range;
    if (totalBytes < 0) {
        range.busy = true;
        return range;
    }
    int shift = 0;
    while ((totalBytes >> shift) > std::numeric_limits<int>::max())
        ++shift;
    range.maximum = int(totalBytes >> shift);
    range.value = int(qBound<qint64>(0, bytesRead, totalBytes) >> shift);
    // Scaling may round the last bytes onto the maximum, which closes the dialog early.
    if (bytesRead < totalBytes && range.value == range.maximum)
        --range.value;
    return range;
}

ProgressDialog::ProgressDialog(const QString &installerBaseName, QWidget *parent)
    : QProgressDialog(parent)
{
    setWindowTitle(tr("Download Progress"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setLabelText(tr("Downloading %1 ...").arg(installerBaseName));
    setMinimum(0);
    setValue(0);
    setMinimumDuration(0);
    setMinimumSize(400, 75);
    // A screen reader names the bar, not the label above it.
    if (auto *bar = findChild<QProgressBar *>())
        bar->setAccessibleName(labelText());
}

ProgressDialog::~ProgressDialog()
{
    hide();
}

void ProgressDialog::networkReplyProgress(qint64 bytesRead, qint64 totalBytes)
{
    const ProgressRange range = progressRange(bytesRead, totalBytes);
    if (range.busy) {
        // Setting a value would hit the maximum (0) and reset the dialog.
        setRange(0, 0);
        return;
    }
    setMaximum(range.maximum);
    setValue(range.value);
}
