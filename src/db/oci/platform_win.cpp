#include "db/oci/platform.h"

#include <QDir>
#include <windows.h>

namespace zu::db::oci::platform {

QStringList clientLibraryNames(const QString&) {
    return {QStringLiteral("oci.dll")};
}

QStringList systemLibraryFolders() {
    QStringList folders;
    wchar_t system[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n > 0 && n < MAX_PATH) folders << QDir::fromNativeSeparators(QString::fromWCharArray(system, n));
    for (const QString& entry : qEnvironmentVariable("PATH").split(u';', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(entry)) folders << QDir::cleanPath(QDir::fromNativeSeparators(entry));
    return folders;
}

QStringList instantClientFolders() {
    QStringList folders;
    const QDir root(QStringLiteral("C:/oracle"));
    for (const QString& m : root.entryList({QStringLiteral("instantclient*")},
                                           QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
        folders << root.filePath(m);
    return folders;
}

QStringList oracleHomeFolders(const QString& oracleHome) {
    return {QDir(oracleHome).filePath(QStringLiteral("bin")),
            QDir(oracleHome).filePath(QStringLiteral("lib"))};
}

void* openLibrary(const QString& path, QString& reason) {
    // The library's own folder is searched for what it needs; the current folder is not.
    HMODULE module =
        LoadLibraryExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) reason = QStringLiteral("error %1").arg(GetLastError());
    return module;
}

void* librarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

} // namespace zu::db::oci::platform
