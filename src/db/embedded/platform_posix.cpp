/*
 * Answers the platform questions with POSIX calls; the file lock lives as long as its open
 * descriptor.
 */
#include "db/embedded/platform.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace zu::db::embedded::platform {

bool processAlive(qint64 pid) {
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and merely checks the target. EPERM means the process exists but
    // belongs to another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString osUser() {
    if (const passwd* pw = ::getpwuid(::geteuid())) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

void restrictToOwner(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || st.st_uid != ::geteuid()) return;
    // Clears the group and other bits and keeps the rest: 0644 becomes 0600.
    if ((st.st_mode & 077) != 0) ::chmod(name.constData(), st.st_mode & 07700);
}

qint64 threadCpuMicros() {
    timespec t{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<qint64>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

FileLock::FileLock(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // LOCK_NB makes a lock held elsewhere fail at once, leaving held() false.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_handle = fd;
}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock; the file stays.
    if (m_handle != -1) ::close(static_cast<int>(m_handle));
}

} // namespace zu::db::embedded::platform
