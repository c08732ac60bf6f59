#include "db/embedded/platform.h"

#include <cerrno>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace zu::db::embedded::platform {

bool processAlive(qint64 pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString osUser() {
    if (const passwd* pw = ::getpwuid(::geteuid())) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace zu::db::embedded::platform
