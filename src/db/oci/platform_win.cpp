/*
 * Gathers candidate folders for the Oracle client on Windows from the registry, the system folder,
 * PATH and a fixed root, and loads the library with a restricted dependency search. Paths are
 * turned to forward slashes on the way in and back to native ones just before loading. The lists
 * are ordered by preference, and their folders may not exist.
 */
#include "db/oci/platform.h"

#include <QDir>
#include <string>
#include <vector>
#include <windows.h>

namespace zu::db::oci::platform {

namespace {

// A text value (REG_SZ, or REG_EXPAND_SZ expanded) of key\sub; empty when there is none.
QString registryText(HKEY key, const wchar_t* sub, const wchar_t* name) {
    const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ;
    // Two calls: the first asks for the size in bytes, the second fetches the text. A value that
    // vanishes or outgrows the buffer in between counts as none.
    DWORD bytes = 0;
    if (RegGetValueW(key, sub, name, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0)
        return {};
    // One spare character keeps the text terminated: "C:\oracle" takes 20 bytes with its end mark,
    // so the buffer gets 11 characters. The second call reads bytes as its limit, hence the new
    // value.
    std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (RegGetValueW(key, sub, name, flags, nullptr, buf.data(), &bytes) != ERROR_SUCCESS) return {};
    return QDir::fromNativeSeparators(QString::fromWCharArray(buf.data()).trimmed());
}

} // namespace

std::vector<RegistryHome> registryHomes() {
    std::vector<RegistryHome> homes;
    HKEY oracle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ORACLE", 0, KEY_READ, &oracle) != ERROR_SUCCESS)
        return homes;
    QStringList keys;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Reset on each round, because the call overwrites it with the name's length. A key name
        // has at most 255 characters, so 256 leaves room for the end mark.
        DWORD length = 256;
        if (RegEnumKeyExW(oracle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const QString key = QString::fromWCharArray(name, static_cast<qsizetype>(length));
        if (key.startsWith(QLatin1String("KEY_"), Qt::CaseInsensitive)) keys << key;
    }
    // The registry promises no order of enumeration; sorting makes the order of the homes, and of
    // the folders built from them, repeatable.
    keys.sort(Qt::CaseInsensitive);
    for (const QString& key : keys) {
        const std::wstring sub = key.toStdWString();
        RegistryHome h{key, registryText(oracle, sub.c_str(), L"ORACLE_HOME"),
                       registryText(oracle, sub.c_str(), L"TNS_ADMIN")};
        if (!h.oracleHome.isEmpty() || !h.tnsAdmin.isEmpty()) homes.push_back(h);
    }
    // Older clients keep one home's values in the key itself.
    RegistryHome top{QStringLiteral("ORACLE"), registryText(oracle, nullptr, L"ORACLE_HOME"),
                     registryText(oracle, nullptr, L"TNS_ADMIN")};
    // Placed last, so the homes with a key of their own come first.
    if (!top.oracleHome.isEmpty() || !top.tnsAdmin.isEmpty()) homes.push_back(top);
    RegCloseKey(oracle);
    return homes;
}

QStringList clientLibraryNames(const QString&) {
    return {QStringLiteral("oci.dll")};
}

QStringList systemLibraryFolders() {
    QStringList folders;
    wchar_t system[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    // On success n is the length without the end mark. 0 means failure, and a buffer that is too
    // small gives the size needed, so both are left out.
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

// The home must not be empty, or the results would be relative to the current folder.
QStringList oracleHomeFolders(const QString& oracleHome) {
    return {QDir(oracleHome).filePath(QStringLiteral("bin")),
            QDir(oracleHome).filePath(QStringLiteral("lib"))};
}

// The path must be absolute, as the flag for the library's own folder demands it. The converted
// text is a temporary that lives until the call returns, which keeps its pointer valid.
void* openLibrary(const QString& path, QString& reason) {
    // The library's own folder is searched for what it needs; the current folder is not.
    HMODULE module =
        LoadLibraryExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // Read at once, since a later system call may replace the error number.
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
