#pragma once

#include <QString>

namespace zu::db {

// The embedded instances' folder as the programs configure it: the environment variable
// ZURODUD_INSTANCES, else the key INSTANCES of section [EMBEDDED] in the settings file (a relative path
// from the settings file's folder), else the folder "instances" beside the executable.
QString configuredInstancesFolder();

// The folder whose instances serve net service names; each program gives it once at start (usually
// configuredInstancesFolder()), a test its own. Until then no embedded instance is found.
void setInstancesFolder(const QString& folder);
QString instancesFolder();

} // namespace zu::db
