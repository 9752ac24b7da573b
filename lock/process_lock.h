#ifndef PROCESS_LOCK_H
#define PROCESS_LOCK_H

#include <QString>

// A lock on a file that the operating system holds for the process and drops
// the moment the process ends, however it ends: an advisory lock (flock) on
// the open file on POSIX systems, the file held open without sharing on
// Windows. Whether it is held is asked of the system, never read from the
// file, so a file left by a process that is gone (empty, cut short, anything)
// is free to take.
class ProcessLock
{
public:
    enum class Attempt {
        Taken,  // this object holds it now
        Held,   // another process, or another ProcessLock of this one, holds it
        Failed, // the file could not be made or opened: errorString() says why
    };

    explicit ProcessLock(const QString &path);
    // Lets go, removing the file.
    ~ProcessLock();
    ProcessLock(const ProcessLock &) = delete;
    ProcessLock &operator=(const ProcessLock &) = delete;

    // Makes the file when it is missing; never follows a link.
    Attempt tryLock();
    bool isLocked() const;
    QString errorString() const { return error; }
    QString path() const { return filePath; }

    // Lets go; the file is removed first, while still held, so nobody takes a
    // lock on a file that is about to go.
    void unlock();
    // Lets go and leaves the file, which then tells a later look that someone
    // held it once.
    void unlockKeepingFile();

private:
    Attempt tryOnce(bool *retry);
    void close();

    QString filePath;
    QString error;
#ifdef Q_OS_WIN
    void *handle = nullptr;
#else
    int fd = -1;
#endif
};

#endif
