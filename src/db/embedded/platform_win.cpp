/*
 * Answers the platform questions with Win32 calls; the file lock lives as long as its open handle.
 */
#include "db/embedded/platform.h"

#include <windows.h>

namespace zu::db::embedded::platform {

bool processAlive(qint64 pid) {
    if (pid <= 0) return false;
    HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Access denied means the process exists but may not be opened.
    if (!h) return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // A handle can also be had for an ended process, so the exit code decides.
    const bool alive = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    ::CloseHandle(h);
    return alive;
}

QString osUser() {
    return qEnvironmentVariable("USERNAME");
}

void restrictToOwner(const QString&) {
    // No mode bits here: a file takes the access list of its folder.
}

qint64 threadCpuMicros() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    auto micros = [](const FILETIME& f) {
        // FILETIME counts units of 100 nanoseconds in two halves; dividing by 10 gives
        // microseconds.
        return static_cast<qint64>((static_cast<quint64>(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 10);
    };
    return micros(kernel) + micros(user);
}

FileLock::FileLock(const QString& path) {
    // Sharing lets other processes open the file too, so the contest is decided by the lock.
    HANDLE h = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    // Locks one byte at offset 0, which may lie beyond the end of an empty file.
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        ::CloseHandle(h);
        return;
    }
    m_handle = reinterpret_cast<qintptr>(h);
}

FileLock::~FileLock() {
    if (m_handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

} // namespace zu::db::embedded::platform
