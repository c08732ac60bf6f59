#pragma once

#include "db/oci/ociapi.h"
#include "db/oci/platform.h"

#include <QString>
#include <QStringList>
#include <memory>

// The installed Oracle client library, loaded at run time.
namespace zu::db::oci {

// One place the loader looks: a folder (the client's file names are tried in it) or a file named by the
// setting.
struct SearchPlace {
    QString path;
    QString why; // "setting CLIENT", "ORACLE_HOME", "system library path", "Instant Client folder"
};

// The places in their order: the key CLIENT of section [ORACLE] in the settings file (a file or a folder,
// relative to the settings file's folder), ORACLE_HOME/lib (and bin on Windows), the system's library path,
// the usual Instant Client folders. Never the current folder.
std::vector<SearchPlace> clientSearchPlaces();
// The same with the given homes of the Windows registry (what the form above reads there): their
// ORACLE_HOME folders come after those of the variable ORACLE_HOME.
std::vector<SearchPlace> clientSearchPlaces(const std::vector<platform::RegistryHome>& registry);
// Whether a client library file exists in one of the places (nothing is loaded).
bool clientPresent(const std::vector<SearchPlace>& places);

class ClientLibrary {
public:
    ~ClientLibrary();
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

    // The first library found in the places that loads and exports every entry point. EOracleError when
    // there is none: the message says the client was not found, where it was looked for and which setting
    // names it; or which file could not be loaded and why.
    static std::shared_ptr<ClientLibrary> load(const std::vector<SearchPlace>& places);

    const QString& path() const { return m_path; }
    // The folder of the library (an Instant Client keeps network/admin beside it).
    QString folder() const;
    const api::EntryPoints& api() const { return m_api; }

private:
    ClientLibrary() = default;
    QString m_path;
    void* m_handle = nullptr;
    api::EntryPoints m_api;
};

// The process's client, loaded from clientSearchPlaces() on first use and kept; a failed search is tried
// again on the next call, so a client installed or named meanwhile is found without a restart.
std::shared_ptr<ClientLibrary> processClient();

} // namespace zu::db::oci
