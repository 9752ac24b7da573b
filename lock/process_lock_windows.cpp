#include "lock/process_lock.h"

#include <QDir>

#include <windows.h>

ProcessLock::Attempt ProcessLock::tryOnce(bool *)
{
    // No sharing: while this handle is open every other open of the file fails,
    // and the system closes it when the process ends. DELETE lets unlock()
    // remove the file through this very handle. A link is opened itself.
    const std::wstring name = QDir::toNativeSeparators(filePath).toStdWString();
    HANDLE opened = ::CreateFileW(name.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_SHARING_VIOLATION)
            return Attempt::Held;
        error = qt_error_string(int(code));
        return Attempt::Failed;
    }
    handle = opened;
    return Attempt::Taken;
}

bool ProcessLock::isLocked() const
{
    return handle != nullptr;
}

void ProcessLock::unlock()
{
    if (!handle)
        return;
    // Set without naming its member, which <windows.h> renames DeleteFileW.
    FILE_DISPOSITION_INFO disposition{TRUE};
    ::SetFileInformationByHandle(static_cast<HANDLE>(handle), FileDispositionInfo, &disposition,
                                 sizeof disposition);
    close();
}

void ProcessLock::unlockKeepingFile()
{
    close();
}

void ProcessLock::close()
{
    if (handle)
        ::CloseHandle(static_cast<HANDLE>(handle));
    handle = nullptr;
}
