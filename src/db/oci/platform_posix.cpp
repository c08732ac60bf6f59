/*
 * Finds candidate places for the Oracle client on Linux and macOS and loads the library through
 * the dl functions. The folder lists are ordered by preference and may name folders that don't
 * exist; only the wildcard patterns, which go through addFolders, are matched against the disk.
 * clientLibraryNames gives the names to try inside one folder, and a handle from openLibrary
 * serves librarySymbol until closeLibrary.
 */
#include "db/oci/platform.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace zu::db::oci::platform {

namespace {

#ifdef Q_OS_MACOS
const QString baseName = QStringLiteral("libclntsh.dylib");
const char* const pathVariable = "DYLD_LIBRARY_PATH";
#else
const QString baseName = QStringLiteral("libclntsh.so");
const char* const pathVariable = "LD_LIBRARY_PATH";
#endif

// Only the last part of the pattern may hold a wildcard, as it is matched inside the folder before
// it. Matches come in reversed name order: instantclient_23_4 before instantclient_19_8.
void addFolders(QStringList& out, const QString& pattern) {
    const QFileInfo info(pattern);
    const QDir parent(info.path());
    const QStringList matches =
        parent.entryList({info.fileName()}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    for (const QString& m : matches)
        out << parent.filePath(m);
}

} // namespace

std::vector<RegistryHome> registryHomes() {
    return {};
}

QStringList clientLibraryNames(const QString& folder) {
    // The plain name is listed even when the folder lacks it.
    QStringList names{baseName};
    // Versioned names, the newest first: libclntsh.so.23.1 before libclntsh.so.19.1.
    QStringList versioned = QDir(folder).entryList({baseName + QStringLiteral(".*")}, QDir::Files);
    // Parts compare as numbers, so 19.1 goes before 9.2, which text order would turn round. When
    // the shared parts are equal, the longer name goes first: 19.1.0 before 19.1.
    std::sort(versioned.begin(), versioned.end(), [](const QString& a, const QString& b) {
        const QStringList pa = a.mid(baseName.size() + 1).split(u'.');
        const QStringList pb = b.mid(baseName.size() + 1).split(u'.');
        for (qsizetype i = 0; i < std::min(pa.size(), pb.size()); ++i)
            if (pa[i].toInt() != pb[i].toInt()) return pa[i].toInt() > pb[i].toInt();
        return pa.size() > pb.size();
    });
    return names + versioned;
}

QStringList systemLibraryFolders() {
    QStringList folders;
    for (const QString& entry : qEnvironmentVariable(pathVariable).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(entry)) folders << QDir::cleanPath(entry);
#ifdef Q_OS_MACOS
    folders << QStringLiteral("/usr/local/lib") << QStringLiteral("/usr/lib");
#else
    folders << QStringLiteral("/usr/local/lib") << QStringLiteral("/usr/lib64") << QStringLiteral("/usr/lib")
            << QStringLiteral("/lib64") << QStringLiteral("/lib");
    addFolders(folders, QStringLiteral("/usr/lib/*-linux-gnu"));
#endif
    return folders;
}

QStringList instantClientFolders() {
    QStringList folders;
    addFolders(folders, QStringLiteral("/opt/oracle/instantclient*"));
#ifdef Q_OS_MACOS
    addFolders(folders, QDir::homePath() + QStringLiteral("/Downloads/instantclient*"));
    addFolders(folders, QStringLiteral("/usr/local/oracle/instantclient*"));
#else
    // The wildcard sits in the middle of this path, so the version folders are collected first and
    // the fixed tail is added to each.
    QStringList versions;
    addFolders(versions, QStringLiteral("/usr/lib/oracle/*"));
    for (const QString& v : versions)
        folders << QDir(v).filePath(QStringLiteral("client64/lib"));
#endif
    return folders;
}

QStringList oracleHomeFolders(const QString& oracleHome) {
    return {QDir(oracleHome).filePath(QStringLiteral("lib"))};
}

void* openLibrary(const QString& path, QString& reason) {
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the client's symbols out of the lookups of libraries loaded later.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) reason = QString::fromLocal8Bit(dlerror());
    return handle;
}

void* librarySymbol(void* library, const char* name) {
    return dlsym(library, name);
}

void closeLibrary(void* library) {
    dlclose(library);
}

} // namespace zu::db::oci::platform
