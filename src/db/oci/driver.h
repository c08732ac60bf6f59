#pragma once

#include "db/core/driver.h"

namespace zu::db::oci {

// The installed Oracle client as a driver. It serves the net service names of tnsnames.ora, an
// easy-connect text (host[:port]/service) and, when a client library is present, any other name (the
// client may resolve it by other means). The library is loaded at the first log-on; without it the log-on
// fails with a message that says where it was looked for.
class OciDriver : public driver::Driver {
public:
    QStringList serviceNames() override;
    bool serves(const QString& service) override;
    std::unique_ptr<driver::Connection> logOn(const driver::LogonParams& params) override;
};

} // namespace zu::db::oci
