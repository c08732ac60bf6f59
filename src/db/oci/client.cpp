/*
 * Finds an Oracle client library on this machine, loads it and resolves the entry points the
 * driver calls. The search places are gathered in order of preference, turned into candidate files
 * and tried until one loads completely; the reasons of those that fail are collected for the error
 * text. The process shares one loaded library, and whoever holds its shared pointer keeps it from
 * being unloaded.
 */
#include "db/oci/client.h"

#include "db/core/error.h"
#include "db/oci/platform.h"
#include "ground/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace zu::db::oci {

namespace {

// The candidate files of one place, in their order.
QStringList candidates(const SearchPlace& place) {
    // A path that names a file is its own single candidate, whatever the file is called; a folder
    // gives those known library names that exist in it; a path that does not exist gives nothing.
    const QFileInfo info(place.path);
    if (info.isFile()) return {info.absoluteFilePath()};
    if (!info.isDir()) return {};
    QStringList files;
    for (const QString& name : platform::clientLibraryNames(place.path)) {
        const QString file = QDir(place.path).filePath(name);
        if (QFileInfo(file).isFile()) files << file;
    }
    return files;
}

QString settingValue() {
    const QString settings = zu::settingsFilePath();
    if (!QFileInfo::exists(settings)) return {};
    QString value =
        zu::IniFile(settings).readString(QStringLiteral("ORACLE"), QStringLiteral("CLIENT")).trimmed();
    if (value.isEmpty()) return {};
    value.replace(u'\\', u'/');
    return QDir::cleanPath(QFileInfo(settings).absoluteDir().absoluteFilePath(value));
}

} // namespace

std::vector<SearchPlace> clientSearchPlaces() {
    return clientSearchPlaces(platform::registryHomes());
}

std::vector<SearchPlace> clientSearchPlaces(const std::vector<platform::RegistryHome>& registry) {
    std::vector<SearchPlace> places;
    const QString setting = settingValue();
    if (!setting.isEmpty()) places.push_back({setting, QStringLiteral("setting CLIENT")});
    const QString home = qEnvironmentVariable("ORACLE_HOME");
    // A relative home is passed over, as it would be resolved against the current folder. The
    // registry homes below are held to the same rule.
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        for (const QString& f : platform::oracleHomeFolders(home))
            places.push_back({f, QStringLiteral("ORACLE_HOME")});
    for (const platform::RegistryHome& h : registry)
        if (QDir::isAbsolutePath(h.oracleHome))
            for (const QString& f : platform::oracleHomeFolders(h.oracleHome))
                places.push_back({f, QStringLiteral("ORACLE_HOME of registry key %1").arg(h.key)});
    for (const QString& f : platform::systemLibraryFolders())
        places.push_back({f, QStringLiteral("system library path")});
    for (const QString& f : platform::instantClientFolders())
        places.push_back({f, QStringLiteral("Instant Client folder")});
    return places;
}

bool clientPresent(const std::vector<SearchPlace>& places) {
    for (const SearchPlace& p : places)
        if (!candidates(p).isEmpty()) return true;
    return false;
}

// Entry points taken from api() are dead after this, so code that calls them has to hold the
// shared pointer.
ClientLibrary::~ClientLibrary() {
    if (m_handle) platform::closeLibrary(m_handle);
}

QString ClientLibrary::folder() const {
    return QFileInfo(m_path).absolutePath();
}

std::shared_ptr<ClientLibrary> ClientLibrary::load(const std::vector<SearchPlace>& places) {
    QStringList failures;
    for (const SearchPlace& place : places) {
        for (const QString& file : candidates(place)) {
            QString reason;
            void* handle = platform::openLibrary(file, reason);
            if (!handle) {
                failures << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file), reason);
                continue;
            }
            // The object owns the handle from here on, so a library that lacks an entry point is
            // closed again when the loop moves to the next file.
            std::shared_ptr<ClientLibrary> lib(new ClientLibrary);
            lib->m_path = file;
            lib->m_handle = handle;
            QStringList missing;
// Expanded once for each listed entry point: looks the symbol up under the name of its field and
// notes the name when it is absent. All missing names are gathered, so the message tells them
// together.
#define ZU_OCI_RESOLVE(name)                                                                                 \
    lib->m_api.name = reinterpret_cast<api::name##_t>(platform::librarySymbol(handle, #name));               \
    if (!lib->m_api.name) missing << QStringLiteral(#name);
            ZU_OCI_ENTRY_POINTS(ZU_OCI_RESOLVE)
#undef ZU_OCI_RESOLVE
            if (missing.isEmpty()) return lib;
            failures
                << QStringLiteral("%1: it lacks %2").arg(QDir::toNativeSeparators(file), missing.join(u", "));
        }
    }
    const QString name = platform::clientLibraryNames(QString()).value(0);
    QString text;
    // No failures means that no candidate file existed, so the message lists the places; otherwise
    // files were there and the message gives the reason for each.
    if (failures.isEmpty()) {
        QStringList where;
        for (const SearchPlace& p : places)
            where << QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(p.path), p.why);
        text = QStringLiteral("Oracle client not found: %1 is in none of these places: %2. "
                              "Install the Oracle client (Instant Client), or name its library or folder "
                              "with the setting CLIENT in section [ORACLE] of ZURODUD.INI.")
                   .arg(name, where.isEmpty() ? QStringLiteral("(none)") : where.join(u"; "));
    } else {
        text = QStringLiteral("The Oracle client could not be loaded: %1. "
                              "Name another client library or folder with the setting CLIENT in section "
                              "[ORACLE] of ZURODUD.INI.")
                   .arg(failures.join(u"; "));
    }
    // Code 0 marks an error that has no ORA number.
    throw EOracleError(0, text);
}

std::shared_ptr<ClientLibrary> processClient() {
    static std::mutex lock;
    static std::shared_ptr<ClientLibrary> loaded;
    // Held during search and load, so two threads asking at once do not both load the library.
    const std::lock_guard<std::mutex> guard(lock);
    // The search runs each time (a file check per place): a client named or removed meanwhile counts.
    const std::vector<SearchPlace> places = clientSearchPlaces();
    QString first;
    for (const SearchPlace& p : places) {
        const QStringList files = candidates(p);
        if (!files.isEmpty()) {
            first = files.front();
            break;
        }
    }
    // With a library loaded from the first candidate, that one is returned. When no candidate is
    // left, load runs for its error message; as it raises, the assignment does not happen and the
    // earlier library stays in place. Connections opened with a replaced library keep it through
    // their own pointer.
    if (!loaded || first.isEmpty() || loaded->path() != first) loaded = ClientLibrary::load(places);
    return loaded;
}

} // namespace zu::db::oci
