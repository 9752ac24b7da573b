#ifndef TEST_HELPERS_H
#define TEST_HELPERS_H

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTimer;
class QWidget;

// Puts the process-wide update names back to their start values.
void resetUpdateNames();

// Calls act once with the first modal dialog that shows up (polling the event
// loop); the tests' stand-in for a user answering a dialog.
void whenModalShows(std::function<void(QWidget *)> act, int timeoutMs = 10000);

// Rejects every modal dialog that comes up while it lives and remembers that
// one did, so a dialog that should not come fails a test instead of hanging it.
class UnexpectedModalGuard
{
public:
    UnexpectedModalGuard();
    ~UnexpectedModalGuard();
    bool seen() const { return *shown; }

private:
    std::shared_ptr<bool> shown;
    QTimer *timer;
};

// Clicks the push button of dialog whose text, without '&', equals text.
// Returns false when there is none.
bool clickButton(QWidget *dialog, const QString &text);

// Collects the debug stream, messages of every type, while it lives.
class DebugCapture
{
public:
    DebugCapture();
    ~DebugCapture();
    QStringList messages() const;
    // The category each message came with, in the same order.
    QStringList categories() const;
};

// Removes everything inside directory (links are removed, not followed); false
// when something is left.
bool emptyDirectory(const QString &directory);

// Writes bytes to a file, creating it; returns false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

#endif
