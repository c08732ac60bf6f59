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

} // namespace zu::db::embedded::platform
