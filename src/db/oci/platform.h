#pragma once

#include <QString>
#include <QStringList>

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

// A shared library loaded by its full path; nullptr and the system's reason when it cannot be loaded.
void* openLibrary(const QString& path, QString& reason);
void* librarySymbol(void* library, const char* name);
void closeLibrary(void* library);

} // namespace zu::db::oci::platform
