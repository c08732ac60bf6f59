#include "db/drivers.h"

#include "db/core/error.h"
#include "db/embedded/driver.h"

namespace zu::db {

const std::vector<driver::Driver*>& drivers() {
    static embedded::EmbeddedDriver embeddedDriver;
    static const std::vector<driver::Driver*> all{&embeddedDriver};
    return all;
}

driver::Driver& driverFor(const QString& service) {
    for (driver::Driver* d : drivers())
        if (d->serves(service)) return *d;
    throw EOracleError::ora(12154, QStringLiteral("TNS:could not resolve the connect identifier specified"));
}

} // namespace zu::db
