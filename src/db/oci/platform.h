#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// What loading the Oracle client needs from the operating system.
namespace zu::db::oci::platform {

// The client library's file names in a folder, best first ("libclntsh.so", then versioned names).
QStringList clientLibraryNames(const QString& folder);
// The folders of the system's library path, absolute ones only (an empty or relative entry would mean the
// current folder), then the system's standard library folders.
QStringList systemLibraryFolders();
// The folders an Instant Client is usually unpacked to.
QStringList instantClientFolders();
// The folders of a full client installation under ORACLE_HOME.
QStringList oracleHomeFolders(const QString& oracleHome);

// An Oracle home the Windows registry knows (HKLM\SOFTWARE\ORACLE\KEY_<home name>, and the values older
// clients keep in HKLM\SOFTWARE\ORACLE itself): its ORACLE_HOME and TNS_ADMIN, either may be empty.
struct RegistryHome {
    QString key;
    QString oracleHome;
    QString tnsAdmin;
};
// The registry's homes, by key name; none on other systems.
std::vector<RegistryHome> registryHomes();

// A shared library loaded by its full path; nullptr and the system's reason when it cannot be loaded.
void* openLibrary(const QString& path, QString& reason);
void* librarySymbol(void* library, const char* name);
void closeLibrary(void* library);

} // namespace zu::db::oci::platform
