/*
 * Helpers that tests use to handle modal dialogs, capture log messages and manage files.
 * whenModalShows and UnexpectedModalGuard both poll every 20 ms for the application's active modal
 * widget. The first acts once on a visible modal, or gives up after its timeout. The second
 * rejects every modal dialog it finds and records that one appeared. DebugCapture puts a recording
 * message handler in front of the previous one and puts that handler back when it is destroyed.
 */
#include "test_helpers.h"

#include "rules/update_names.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTimer>
#include <QWidget>

void resetUpdateNames()
{
    UpdateNames::set(Product::None);
}

void whenModalShows(std::function<void(QWidget *)> act, int timeoutMs)
{
    // The timer's parent is qApp, so it keeps polling after the caller returns. waited goes up by
    // 20 each tick, so a timeoutMs of 1000 gives up on the 51st tick, when waited reaches 1020.
    auto *timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, act, timeoutMs] {
        *waited += 20;
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // The timer stops before act runs, so a modal that act itself opens is not handled a
            // second time.
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (*waited > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

UnexpectedModalGuard::UnexpectedModalGuard()
    : shown(std::make_shared<bool>(false)),
      timer(new QTimer)
{
    QObject::connect(timer, &QTimer::timeout, timer, [shown = shown] {
        if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            *shown = true;
            // Rejecting the dialog lets the test go on; shown stays true once set.
            modal->reject();
        }
    });
    timer->start(20);
}

UnexpectedModalGuard::~UnexpectedModalGuard()
{
    delete timer;
}

bool clickButton(QWidget *dialog, const QString &text)
{
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        // Removing '&' lets a mnemonic label such as "&OK" match "OK"; only the first match is
        // clicked.
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return true;
        }
    }
    return false;
}

namespace {
QMutex captureMutex;
QStringList captured;
QStringList capturedCategories;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The lock covers only the recording, and the previous handler is called outside it.
        QMutexLocker lock(&captureMutex);
        captured << message;
        capturedCategories << QString::fromLatin1(context.category);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

DebugCapture::DebugCapture()
{
    QMutexLocker lock(&captureMutex);
    captured.clear();
    capturedCategories.clear();
    previousHandler = qInstallMessageHandler(captureHandler);
}

DebugCapture::~DebugCapture()
{
    qInstallMessageHandler(previousHandler);
}

QStringList DebugCapture::messages() const
{
    QMutexLocker lock(&captureMutex);
    return captured;
}

QStringList DebugCapture::categories() const
{
    QMutexLocker lock(&captureMutex);
    return capturedCategories;
}

bool emptyDirectory(const QString &directory)
{
    const QDir dir(directory);
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // A symlinked directory is removed as a link and is not followed.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    return dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
