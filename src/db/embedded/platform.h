#pragma once

#include <QString>

// The few things the session registry needs from the operating system.
namespace zu::db::embedded::platform {

// Whether a process with this id runs on this machine.
bool processAlive(qint64 pid);
// The operating-system user of this process.
QString osUser();

} // namespace zu::db::embedded::platform
