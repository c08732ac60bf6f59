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

} // namespace zu::db::embedded::platform
