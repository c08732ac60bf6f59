#include "db/embedded/platform.h"

#include <windows.h>

namespace zu::db::embedded::platform {

bool processAlive(qint64 pid) {
    if (pid <= 0) return false;
    HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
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
        return static_cast<qint64>((static_cast<quint64>(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 10);
    };
    return micros(kernel) + micros(user);
}

} // namespace zu::db::embedded::platform
