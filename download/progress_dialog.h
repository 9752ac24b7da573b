#ifndef PROGRESS_DIALOG_H
#define PROGRESS_DIALOG_H

#include <QProgressDialog>

// What the bar is given for a progress report. The dialog takes int; larger
// counts are scaled down together, and an unknown total (-1) shows the busy
// indicator (range 0..0) instead of a bar that never moves.
struct ProgressRange
{
    int maximum = 0;
    int value = 0;
    bool busy = false;
};

ProgressRange progressRange(qint64 bytesRead, qint64 totalBytes);

// Progress of the installer download, with Cancel.
class ProgressDialog : public QProgressDialog
{
    Q_OBJECT

public:
    explicit ProgressDialog(const QString &installerBaseName, QWidget *parent);
    ~ProgressDialog() override;

public slots:
    void networkReplyProgress(qint64 bytesRead, qint64 totalBytes);
};

#endif
