#pragma once

#include <QString>

// The few things the session registry needs from the operating system.
namespace zu::db::embedded::platform {

// Whether a process with this id runs on this machine.
bool processAlive(qint64 pid);
// The operating-system user of this process.
QString osUser();
// Takes the rights of everyone else away from a file this user owns (where the system has such rights);
// a file that is missing or someone else's stays as it is.
void restrictToOwner(const QString& path);
// CPU time the calling thread has used, in microseconds.
qint64 threadCpuMicros();

// An exclusive lock on a file (made when missing) that the system releases when the holding process
// ends, however it ends. Taken without waiting; held until the object goes.
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return m_handle != -1; }

private:
    qintptr m_handle = -1;
};

} // namespace zu::db::embedded::platform
