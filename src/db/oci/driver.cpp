/*
 * Answers which service names the Oracle driver covers and opens its sessions. Both name queries
 * and the log-on start from the file tnsNamesFile() gives, so the client resolves a name from the
 * list the user saw.
 */
#include "db/oci/driver.h"

#include "db/oci/client.h"
#include "db/oci/connection.h"
#include "db/oci/tnsnames.h"

#include <QFileInfo>

namespace zu::db::oci {

QStringList OciDriver::serviceNames() {
    QStringList names;
    for (const TnsEntry& e : readTnsNames(tnsNamesFile()))
        names << e.name;
    return names;
}

// A listed name or an easy-connect text is accepted before any look for a client library, so the
// answer can be true with none installed.
bool OciDriver::serves(const QString& service) {
    const QString name = service.trimmed();
    if (name.isEmpty()) return false;
    if (isEasyConnect(name)) return true;
    for (const TnsEntry& e : readTnsNames(tnsNamesFile()))
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return clientPresent(clientSearchPlaces());
}

std::unique_ptr<driver::Connection> OciDriver::logOn(const driver::LogonParams& params) {
    std::shared_ptr<ClientLibrary> client = processClient();
    // The client must read the file whose names the list offered.
    const QString file = tnsNamesFile();
    // With /opt/net/tnsnames.ora, TNS_ADMIN becomes /opt/net. The variable is process-wide, so it
    // is written only when it differs, and before the session starts.
    if (!file.isEmpty()) {
        const QString folder = QFileInfo(file).absolutePath();
        if (QFileInfo(qEnvironmentVariable("TNS_ADMIN")).absoluteFilePath() != folder)
            qputenv("TNS_ADMIN", folder.toLocal8Bit());
    }
    return OciConnection::logOn(std::move(client), params);
}

} // namespace zu::db::oci
